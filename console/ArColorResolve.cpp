#include "console/ArColorResolve.h"

#include "ui/shell/ColorManager.h"

#include <imgui.h>

namespace vsl::ui {

namespace {

uint32_t Pack(float r, float g, float b)
{
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f));
}

uint32_t Bytes(uint32_t rgb)
{
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

uint32_t SyntaxColor(const char* name, uint32_t fallback)
{
    const ColorManager& colors = ColorManager::Instance();
    return colors.HasColor(name) ? colors.GetColor(name) : fallback;
}

}  // namespace

uint32_t ResolveArColor(core::ArColor color)
{
    using core::ArColor;
    switch (color) {
    case ArColor::Address: return Pack(0.55f, 0.75f, 1.0f);
    case ArColor::Ascii: return Pack(0.65f, 0.85f, 0.65f);
    case ArColor::Mnemonic: return Pack(0.95f, 0.85f, 0.55f);
    case ArColor::Error: return Pack(1.0f, 0.45f, 0.45f);
    case ArColor::Info: return Pack(0.6f, 0.8f, 0.95f);
    case ArColor::Heading: return Pack(1.0f, 0.7f, 0.3f);
    case ArColor::Keyword: return Pack(0.8f, 0.7f, 1.0f);
    case ArColor::RegisterName: return Pack(0.55f, 0.95f, 0.7f);
    case ArColor::AsmOpcode: return SyntaxColor("Asm.Opcode", Pack(0.95f, 0.85f, 0.55f));
    case ArColor::AsmSize: return SyntaxColor("Asm.Size", Pack(0.56f, 0.56f, 0.56f));
    case ArColor::AsmRegister: return SyntaxColor("Asm.Register", Pack(0.55f, 0.95f, 0.7f));
    case ArColor::AsmImmediate: return SyntaxColor("Asm.Immediate", Pack(1.0f, 0.69f, 0.38f));
    case ArColor::AsmAddress: return SyntaxColor("Asm.Address", Pack(0.55f, 0.75f, 1.0f));
    case ArColor::AsmNumber: return SyntaxColor("Asm.Number", Pack(0.5f, 0.82f, 0.82f));
    case ArColor::AsmPunctuation: return SyntaxColor("Asm.Punctuation", Pack(0.69f, 0.69f, 0.69f));
    case ArColor::AsmComment: return SyntaxColor("Asm.Comment", Pack(0.5f, 0.5f, 0.5f));
    case ArColor::AsmLabel: return SyntaxColor("Asm.Label", Pack(0.95f, 0.85f, 0.45f));
    case ArColor::SrcKeyword: return SyntaxColor("Src.Keyword", Bytes(0xC586C0));
    case ArColor::SrcType: return SyntaxColor("Src.Type", Bytes(0x4EC9B0));
    case ArColor::SrcPreproc: return SyntaxColor("Src.Preproc", Bytes(0x9B9B6A));
    case ArColor::SrcString: return SyntaxColor("Src.String", Bytes(0xCE9178));
    case ArColor::SrcChar: return SyntaxColor("Src.Char", Bytes(0xD69D85));
    case ArColor::SrcNumber: return SyntaxColor("Src.Number", Bytes(0xB5CEA8));
    case ArColor::SrcComment: return SyntaxColor("Src.Comment", Bytes(0x6A9955));
    case ArColor::SrcIdentifier: return SyntaxColor("Src.Identifier", Bytes(0xCFD4D8));
    case ArColor::SrcFunction: return SyntaxColor("Src.Function", Bytes(0xDCDCAA));
    case ArColor::SrcOperator: return SyntaxColor("Src.Operator", Pack(0.69f, 0.69f, 0.69f));
    case ArColor::SrcPunctuation: return SyntaxColor("Src.Punctuation", Bytes(0x909090));
    case ArColor::SrcGutter: return SyntaxColor("Src.Gutter", Bytes(0x5A6470));
    case ArColor::SrcHeader: return SyntaxColor("Src.Header", Bytes(0x7FA7D0));
    case ArColor::SrcMissing: return SyntaxColor("Src.Missing", Bytes(0xA06060));
    default: return ImGui::GetColorU32(ImGuiCol_Text);
    }
}

}  // namespace vsl::ui
