// A graph's layers filled under their curves as few wide pieces must paint the very pixels the
// quadrilateral per segment painted, translucent layers over each other and their lines included, on
// the real renderer (Mesa under a private Xvfb), and with triangles that reach fewer pixel blocks.

#include "tests/gfx/GlTestContext.h"
#include "ui/widgets/GraphCurve.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vsl::test;
using vsl::ui::GraphCurve;

namespace {

constexpr int kGraphWidth = 420;
constexpr int kGraphHeight = 200;

// A graph's curves, as the windows draw them: one point per sample, `count` samples across.
struct Curve {
    const char* what;
    std::function<float(int, std::mt19937&)> sample;  // 0 (bottom) to 1 (top)
    int count = 256;
    float left = 10.25f;
    float width = 397.5f;
    bool expectFewerBlocks = false;  // the curves stay well above the bottom
};

class GraphCurveTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        m_context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
    }
    void TearDown() override
    {
        if (m_context == nullptr) return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(m_context);
    }

    // Eight translucent layers over a dark graph, each filled under its curve by `fill`; the picture
    // and the vertices the fills took. dropLevel: each layer's fill is drawn from its points without
    // the inner points of its runs at one height (its line from all of them).
    Picture Draw(const std::vector<std::vector<ImVec2>>& given, float bottom, bool pieces, int& vertices,
                 bool dropLevel = false)
    {
        std::vector<std::vector<ImVec2>> layers = given;
        if (dropLevel) {
            for (std::vector<ImVec2>& points : layers)
                points.resize(
                    static_cast<size_t>(GraphCurve::DropLevelInterior(points.data(), static_cast<int>(points.size()))));
        }
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kGraphWidth, kGraphHeight);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->AddRectFilled(ImVec2(0, 0), ImVec2(kGraphWidth, kGraphHeight), 0xFF141414);
        const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
        vertices = 0;
        for (size_t k = 0; k < layers.size(); ++k) {
            const std::vector<ImVec2>& points = layers[k];
            const ImU32 fill = IM_COL32(60 + 25 * k, 255 - 30 * k, 40 + 50 * (k % 4), 0x30);
            const int before = list->VtxBuffer.Size;
            if (pieces) {
                GraphCurve::FillUnder(list, points.data(), static_cast<int>(points.size()), bottom, fill, white);
            } else {
                // As the graph was drawn: a quadrilateral from each segment down to the bottom edge.
                const int quads = static_cast<int>(points.size()) - 1;
                list->PrimReserve(quads * 6, quads * 4);
                for (int j = 0; j < quads; ++j) {
                    const ImVec2 a = points[j], b = points[j + 1];
                    list->PrimQuadUV(a, b, ImVec2(b.x, bottom), ImVec2(a.x, bottom), white, white, white, white, fill);
                }
            }
            vertices += list->VtxBuffer.Size - before;
            (pieces ? m_pieceBlocks : m_quadBlocks) += BlocksReached(*list, before);
            list->AddPolyline(given[k].data(), static_cast<int>(given[k].size()), fill | 0xFF000000u, ImDrawFlags_None,
                              1.0f);
        }
        ImGui::Render();
        OffscreenTarget target(kGraphWidth, kGraphHeight);
        target.Bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ReadFramebuffer(target.Framebuffer(), kGraphWidth, kGraphHeight);
    }

    // The 4x4 pixel blocks the bounds of the list's triangles from vertex `first` on reach, summed.
    static long BlocksReached(const ImDrawList& list, int first)
    {
        long blocks = 0;
        for (int i = 0; i + 2 < list.IdxBuffer.Size; i += 3) {
            const int v[3] = {list.IdxBuffer[i], list.IdxBuffer[i + 1], list.IdxBuffer[i + 2]};
            if (v[0] < first || v[1] < first || v[2] < first) continue;
            float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
            for (int k : v) {
                const ImVec2 p = list.VtxBuffer[k].pos;
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
            blocks += static_cast<long>(std::floor(maxX / 4) - std::floor(minX / 4) + 1) *
                      static_cast<long>(std::floor(maxY / 4) - std::floor(minY / 4) + 1);
        }
        return blocks;
    }

    ImGuiContext* m_context = nullptr;
    long m_quadBlocks = 0;
    long m_pieceBlocks = 0;
};

TEST_F(GraphCurveTest, PaintsThePixelsOfThePlainDrawingWithFewerShapes)
{
    const float top = 20.5f;
    const float bottom = 170.75f;
    const Curve curves[] = {
        {"smooth waves", [](int j, std::mt19937&) { return 0.5f + 0.4f * std::sin(j * 0.07f); }, 256, 10.25f, 397.5f,
         true},
        {"random samples",
         [](int, std::mt19937& random) { return std::uniform_real_distribution<float>(0, 1)(random); }},
        {"steps, flat runs and zero", [](int j, std::mt19937&) { return j % 40 < 10 ? 0.0f : (j / 40) * 0.15f; }, 256,
         10.25f, 397.5f, false},
        {"flat at zero and at a steady count", [](int j, std::mt19937&) { return j < 300 ? 0.0f : 0.8f; }, 256, 10.25f,
         397.5f, false},
        {"a steady count with a few spikes", [](int j, std::mt19937&) { return j % 50 == 7 ? 0.9f : 0.35f; }, 256,
         10.25f, 397.5f, true},
        {"at the top and bottom edges", [](int j, std::mt19937&) { return j % 3 == 0 ? 1.0f : 0.0f; }},
        {"rising then falling", [](int j, std::mt19937&) { return 1.0f - std::abs(j - 128) / 128.0f; }, 256, 10.25f,
         397.5f, true},
        {"samples a pixel apart on whole pixels", [](int j, std::mt19937&) { return (j * 37 % 100) / 100.0f; }, 200,
         10.0f, 199.0f},
        {"two samples", [](int j, std::mt19937&) { return j == 0 ? 0.2f : 0.9f; }, 2},
    };
    for (const Curve& curve : curves) {
        SCOPED_TRACE(curve.what);
        std::mt19937 random(7);
        std::vector<std::vector<ImVec2>> layers(8);
        for (size_t k = 0; k < layers.size(); ++k) {
            for (int j = 0; j < curve.count; ++j) {
                const float value = std::clamp(curve.sample(j + static_cast<int>(k) * 9, random), 0.0f, 1.0f);
                layers[k].push_back(
                    ImVec2(curve.left + j * curve.width / float(curve.count - 1), bottom - value * (bottom - top)));
            }
        }
        int quadVertices = 0;
        int pieceVertices = 0;
        m_quadBlocks = m_pieceBlocks = 0;
        const Picture quads = Draw(layers, bottom, false, quadVertices);
        const Picture pieces = Draw(layers, bottom, true, pieceVertices);
        EXPECT_EQ(MaxDifference(pieces, quads), 0);
        if (MaxDifference(pieces, quads) != 0) {
            SavePng(quads, std::string("area_under_curve_quads.png"));
            SavePng(pieces, std::string("area_under_curve_pieces.png"));
        }
        // The pieces add one rectangle per run of segments, and leave out a segment lying on its
        // run's lowest point.
        EXPECT_LE(pieceVertices, quadVertices + quadVertices / 7);
        // What they are for: a software renderer shades every 4x4 block of pixels a triangle's
        // bounds reach, and the pieces reach a third fewer or less where the curves stay above the bottom.
        if (curve.expectFewerBlocks) {
            EXPECT_LT(m_pieceBlocks * 3, m_quadBlocks * 2) << m_pieceBlocks << " blocks against " << m_quadBlocks;
        }
    }
}

// The area under a steady count filled as one stretch instead of a shape per run of samples: the same
// pixels, lines and translucent fills over each other included, and far fewer fill vertices where the
// counts hold still.
TEST_F(GraphCurveTest, RunsAtOneHeightDrawnAsOneStretchPaintTheSamePixels)
{
    const float top = 20.5f;
    const float bottom = 170.75f;
    struct Case {
        const char* what;
        std::function<float(int, std::mt19937&)> sample;
        bool mostlySteady;  // the vertices fall to well under half
    };
    const Case cases[] = {
        {"steady counts", [](int, std::mt19937&) { return 0.4f; }, true},
        {"zero", [](int, std::mt19937&) { return 0.0f; }, false},
        {"a steady count with a few spikes", [](int j, std::mt19937&) { return j % 50 == 7 ? 0.9f : 0.35f; }, true},
        {"steps, flat runs and zero", [](int j, std::mt19937&) { return j % 40 < 10 ? 0.0f : (j / 40) * 0.15f; }, true},
        {"pairs at one height", [](int j, std::mt19937&) { return (j / 2) % 2 == 0 ? 0.3f : 0.6f; }, false},
        {"random samples",
         [](int, std::mt19937& random) { return std::uniform_real_distribution<float>(0, 1)(random); }, false},
        {"at the top and bottom edges", [](int j, std::mt19937&) { return j % 7 < 4 ? 1.0f : 0.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(11);
        std::vector<std::vector<ImVec2>> layers(8);
        for (size_t k = 0; k < layers.size(); ++k) {
            for (int j = 0; j < 256; ++j) {
                const float value = std::clamp(c.sample(j + static_cast<int>(k) * 9, random), 0.0f, 1.0f);
                layers[k].push_back(ImVec2(10.25f + j * 397.5f / 255.0f, bottom - value * (bottom - top)));
            }
        }
        int every = 0;
        int fewer = 0;
        const Picture whole = Draw(layers, bottom, true, every);
        const Picture dropped = Draw(layers, bottom, true, fewer, true);
        EXPECT_EQ(MaxDifference(dropped, whole), 0);
        if (MaxDifference(dropped, whole) != 0) {
            SavePng(whole, std::string("graph_level_runs_every_point.png"));
            SavePng(dropped, std::string("graph_level_runs_dropped.png"));
        }
        EXPECT_LE(fewer, every);
        if (c.mostlySteady) {
            EXPECT_LT(fewer * 2, every) << fewer << " vertices against " << every;
        }
    }
}

// The points left: each run's ends, in order, and every point off a run.
TEST(GraphCurvePoints, DropLevelInteriorKeepsEachRunsEnds)
{
    std::vector<ImVec2> points = {{0, 5}, {1, 5}, {2, 5}, {3, 7}, {4, 7}, {5, 2}, {6, 2}, {7, 2}, {8, 2}};
    points.resize(static_cast<size_t>(GraphCurve::DropLevelInterior(points.data(), static_cast<int>(points.size()))));
    const std::vector<ImVec2> expected = {{0, 5}, {2, 5}, {3, 7}, {4, 7}, {5, 2}, {8, 2}};
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, expected[i].x) << i;
        EXPECT_EQ(points[i].y, expected[i].y) << i;
    }
    ImVec2 two[] = {{0, 1}, {1, 1}};
    EXPECT_EQ(GraphCurve::DropLevelInterior(two, 2), 2);
}

}  // namespace
