// The per-TIN histories of TIN files and textures behind the model's undo: placeholder
// entries of a late TIN, Undo and Redo restoring TIN and texture files byte for byte, the
// state rules of a step back, and a side without anything to undo.
#include "surface/tin_histories.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "surface/tests/surface_test_model.h"
#include "surface/tin_commands.h"
#include "surface/tin_edit_commands.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using surface_test::GridTin;
using surface_test::Model;
using surface_test::Point;

// The bytes of a TIN as its file holds it.
std::string TinBytes(const testsupport::TempDir& dir, CTin& tin) {
    const std::string path = dir.File("probe.t1$");
    EXPECT_TRUE(surface::WriteSingleTin(path, tin));
    return testsupport::ReadFileBytes(path);
}

const CTin* FindTin(const Model& model, const std::string& name) {
    for (const auto& tin : model.m_tins)
        if (tin->name == name)
            return tin.get();
    return nullptr;
}

void RaiseFirstVertex(Model& model, double dz) {
    for (auto& tin : model.m_tins)
        for (int i = 0; i < tin->points.GetSize(); ++i)
            tin->points[i].selected = 0;
    model.m_tins[0]->points[0].selected = 1;
    ASSERT_TRUE(surface::ApplySelectedVertexHeights(model, false, dz));
}

TEST(TinHistories, ATinMadeAtTheThirdStepStartsWithThreePlaceholders) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 2, 1.0, 0.0));
    RaiseFirstVertex(model, 1.0);
    RaiseFirstVertex(model, 1.0);
    const std::string afterTwo = TinBytes(dir, *model.m_tins[0]);
    for (const CXYZ0& c : {CXYZ0{0, 0, 3}, CXYZ0{4, 0, 3}, CXYZ0{0, 4, 3}, CXYZ0{4, 4, 4}})
        model.m_points.push_back(Point(c.x, c.y, c.z));
    CTinBuildRequest request;
    request.layer = "B";
    ASSERT_EQ(surface::BuildTinFromModel(model, request, nullptr), 1);
    ASSERT_NE(FindTin(model, "B.0001"), nullptr);
    const std::string madeB = TinBytes(dir, *model.m_tins.back());
    EXPECT_EQ(model.tinSide.depth, 3);

    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));  // undoes the TIN creation
    ASSERT_EQ(model.tinSide.histories.size(), 2u);
    const CHistoryUndo& late = model.tinSide.histories[1];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(late.GetFlagAt(i), kTinEntryPlaceholder) << i;
        EXPECT_EQ(late.GetEntryText(i), "") << i;
    }
    EXPECT_EQ(late.GetFlagAt(3), kTinEntryRegistered);
    // One Undo moved every history: B is gone, A is as after the second edit.
    EXPECT_EQ(FindTin(model, "B.0001"), nullptr);
    ASSERT_EQ(model.m_tins.size(), 1u);
    EXPECT_EQ(TinBytes(dir, *model.m_tins[0]), afterTwo);
    EXPECT_EQ(model.m_tins[0]->fileHistorySlot, 0);

    ASSERT_TRUE(model.RedoSnapshots());
    ASSERT_NE(FindTin(model, "B.0001"), nullptr);
    EXPECT_EQ(TinBytes(dir, *model.m_tins.back()), madeB);
    EXPECT_EQ(model.m_tins.back()->fileHistorySlot, 1);

    // Two more Undos walk A back to its first and its original state.
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 1.0);
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model.m_tins[0]->points[0].z, 0.0);
    EXPECT_EQ(model.tinSide.depth, 0);
    // Nothing is left to undo on this side.
    EXPECT_EQ(model.tinSide.Undo(model), -1);
}

TEST(TinHistories, UndoAndRedoRestoreTinAndTextureFilesByteForByte) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 3, 1.0, 2.0));
    model.m_tins.push_back(GridTin("B.0001", "B", 5, 0, 3, 1.0, 1.0));
    const std::string jpeg("\xFF\xD8\xFF\xE0 texture of A \x00\x01\xFF\xD9", 22);
    ASSERT_TRUE(testsupport::WriteFileBytes(model.TexturePath("A.0001"), jpeg));
    const std::string tinA = TinBytes(dir, *model.m_tins[0]);
    const std::string tinB = TinBytes(dir, *model.m_tins[1]);
    RaiseFirstVertex(model, 0.5);  // a first step, so the next ones copy into entries
    const std::string raisedA = TinBytes(dir, *model.m_tins[0]);
    // B has no texture, so it gets no texture history.
    EXPECT_EQ(model.m_tins[1]->textureHistorySlot, -1);
    ASSERT_EQ(model.m_tins[0]->textureHistorySlot, 0);

    ASSERT_TRUE(surface::DeleteAllTins(model));
    EXPECT_TRUE(model.m_tins.empty());
    EXPECT_FALSE(fs::exists(model.TexturePath("A.0001")));

    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_EQ(model.m_tins.size(), 2u);
    const CTin* a = FindTin(model, "A.0001");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TinBytes(dir, *const_cast<CTin*>(a)), raisedA);
    EXPECT_EQ(TinBytes(dir, *const_cast<CTin*>(FindTin(model, "B.0001"))), tinB);
    EXPECT_EQ(testsupport::ReadFileBytes(model.TexturePath("A.0001")), jpeg);
    EXPECT_EQ(a->textureHistorySlot, 0);

    ASSERT_TRUE(model.RedoSnapshots());
    EXPECT_TRUE(model.m_tins.empty());
    EXPECT_FALSE(fs::exists(model.TexturePath("A.0001")));

    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_NE(FindTin(model, "A.0001"), nullptr);
    EXPECT_EQ(TinBytes(dir, *const_cast<CTin*>(FindTin(model, "A.0001"))), tinA);
    EXPECT_EQ(testsupport::ReadFileBytes(model.TexturePath("A.0001")), jpeg);
}

TEST(TinHistories, AStepBackOfAHistoryWithoutTinReaddsOnlyOnTheTinSide) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 1, 1.0, 0.0));
    ASSERT_TRUE(testsupport::WriteFileBytes(model.TexturePath("A.0001"), "jpeg"));
    CTinHistorySide& tins = model.tinSide;
    CTinHistorySide& textures = model.textureSide;
    model.m_tins[0]->stateCode = kTinChanged;
    tins.Take(model);
    textures.Take(model);
    model.m_tins.clear();  // the TIN went with the step
    ASSERT_EQ(tins.StepBack(model), 1);
    ASSERT_EQ(textures.StepBack(model), 1);
    // The entry stepped back to holds the TIN's file: re-add it (TIN side); the texture
    // side restores its file (15).
    EXPECT_EQ(tins.histories[0].GetState(), kTinStateReadd);
    EXPECT_EQ(textures.histories[0].GetState(), kTinStateRestore);
}

}  // namespace
