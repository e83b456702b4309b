#include "emulator/AmigaModel.h"

#include <cctype>

namespace vsl {
namespace {

const AmigaModelInfo kTable[] = {
    {AmigaModel::A500OG, "A500OG", "A500OG", "A500 OG - Amiga 500 (v1.3, OCS, 0.5MB Chip)", "512", "0", "0"},
    {AmigaModel::A500, "A500", "A500", "A500 - Amiga 500 (v1.3, OCS, 0.5MB Chip + 0.5MB Slow)", "512", "512", "0"},
    {AmigaModel::A500Plus, "A500+", "A500PLUS", "A500+ - Amiga 500+ (v2.04, ECS, 1MB Chip)", "1024", "0", "0"},
    {AmigaModel::A600, "A600", "A600", "A600 - Amiga 600 (v2.05, ECS, 2MB Chip + 8MB Fast)", "2048", "0", "8192"},
    {AmigaModel::A1200OG, "A1200OG", "A1200OG", "A1200 OG - Amiga 1200 (v3.1, AGA, 2MB Chip)", "2048", "0", "0"},
    {AmigaModel::A1200, "A1200", "A1200", "A1200 - Amiga 1200 (v3.1, AGA, 2MB Chip + 8MB Fast)", "2048", "0", "8192"},
    {AmigaModel::A2000OG, "A2000OG", "A2000OG", "A2000 OG - Amiga 2000 (v1.3, OCS, 0.5MB Chip + 0.5MB Slow)", "512",
     "512", "0"},
    {AmigaModel::A2000, "A2000", "A2000", "A2000 - Amiga 2000 (v2.04, ECS, 1MB Chip)", "1024", "0", "0"},
    {AmigaModel::A4030, "A4030", "A4030", "A4030 - Amiga 4000/030 (v3.1, AGA, 2MB Chip + 8MB Fast)", "2048", "0",
     "8192"},
    {AmigaModel::A4040, "A4040", "A4040", "A4040 - Amiga 4000/040 (v3.1, AGA, 2MB Chip + 8MB Fast)", "2048", "0",
     "8192"},
    {AmigaModel::A4040RTG, "A4040RTG", "A4040", "A4040 RTG - Amiga 4000/040 (v3.1, AGA, 2MB Chip + 8MB Fast + 8MB RTG)",
     "2048", "0", "8192"},
    {AmigaModel::CDTV, "CDTV", "CDTV", "CDTV - Amiga CDTV (v1.3+ext, ECS, 1MB Chip)", "1024", "0", "0"},
    {AmigaModel::CD32, "CD32", "CD32", "CD32 - Amiga CD32 (v3.1+ext, AGA, 2MB Chip)", "2048", "0", "0"},
    {AmigaModel::CD32FR, "CD32FR", "CD32FR", "CD32FR - Amiga CD32 (v3.1+ext, AGA, 2MB Chip + 8MB Fast)", "2048", "0",
     "8192"},
};

// Whether a typed name spells the model's name, in any case.
bool ModelNameMatches(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

bool NameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+';
}

}  // namespace

const std::vector<AmigaModelInfo>& GetAllAmigaModels()
{
    static const std::vector<AmigaModelInfo> models(std::begin(kTable), std::end(kTable));
    return models;
}

const AmigaModelInfo& GetAmigaModelInfo(AmigaModel model)
{
    const int index = static_cast<int>(model);
    if (index < 0 || index >= static_cast<int>(std::size(kTable))) return kTable[1];
    return kTable[index];
}

bool FindAmigaModel(const std::string& name, AmigaModel& model)
{
    for (const AmigaModelInfo& row : kTable) {
        if (name == row.name) {
            model = row.model;
            return true;
        }
    }
    return false;
}

bool FindAmigaModelAnyCase(const std::string& name, AmigaModel& model)
{
    for (const AmigaModelInfo& row : kTable) {
        if (ModelNameMatches(name, row.name)) {
            model = row.model;
            return true;
        }
    }
    // The core's names, which the A500+ alone spells otherwise.
    for (const AmigaModelInfo& row : kTable) {
        if (ModelNameMatches(name, row.coreModel)) {
            model = row.model;
            return true;
        }
    }
    return false;
}

std::string WithListedModelNames(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (!NameCharacter(text[at])) {
            out += text[at++];
            continue;
        }
        size_t end = at;
        while (end < text.size() && NameCharacter(text[end])) ++end;
        const std::string word = text.substr(at, end - at);
        const char* listed = nullptr;
        for (const AmigaModelInfo& row : kTable) {
            if (word == row.name) {
                listed = nullptr;
                break;
            }
            if (listed == nullptr && word == row.coreModel) listed = row.name;
        }
        out += listed != nullptr ? std::string(listed) : word;
        at = end;
    }
    return out;
}

std::string DescribeRunnableModels(const std::function<bool(AmigaModel)>& runs)
{
    std::string running, idle;
    for (const AmigaModelInfo& row : kTable) {
        std::string& list = runs && runs(row.model) ? running : idle;
        list += (list.empty() ? "" : ", ") + std::string(row.name);
    }
    std::string text = running.empty() ? std::string("No model runs here") : "The models that run are " + running;
    if (!idle.empty()) text += "; " + idle + (running.empty() ? " are listed" : " are listed but do not run here");
    return text + ".";
}

}  // namespace vsl
