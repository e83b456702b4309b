#pragma once
// The machine presets the user picks the emulated Amiga from, in the order menus list them.

#include <functional>
#include <string>
#include <vector>

namespace vsl {

enum class AmigaModel : int {
    A500OG = 0,
    A500,
    A500Plus,
    A600,
    A1200OG,
    A1200,
    A2000OG,
    A2000,
    A4030,
    A4040,
    A4040RTG,
    CDTV,
    CD32,
    CD32FR,
};

struct AmigaModelInfo {
    AmigaModel model;
    const char* name;         // short name, the model id ("A500+")
    const char* coreModel;    // value of the core variable "puae_model"
    const char* description;  // one line for menus
    const char* chipKb;
    const char* slowKb;
    const char* fastKb;
};

// The row of a model; a value outside the table gives the A500 row.
const AmigaModelInfo& GetAmigaModelInfo(AmigaModel model);
const std::vector<AmigaModelInfo>& GetAllAmigaModels();
// The model whose short name is `name` exactly, or false.
bool FindAmigaModel(const std::string& name, AmigaModel& model);
// The model a user typed: its short name in any case ("a500+"), or the core's name for it
// ("A500PLUS"); false for anything else, the empty text among them.
bool FindAmigaModelAnyCase(const std::string& name, AmigaModel& model);
// A text of the core's (a refusal, say) with each core name that is no short name ("A500PLUS")
// replaced by the model's short name, so that the user reads the names the lists show.
std::string WithListedModelNames(const std::string& text);
// "The models that run are A500, ..., A4040; A4040RTG, ... are listed but do not run here." with the models
// `runs` says run, in the table's order (the second part left out when every model runs).
std::string DescribeRunnableModels(const std::function<bool(AmigaModel)>& runs);

}  // namespace vsl
