#include "emulator/AmigaModel.h"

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

}  // namespace vsl
