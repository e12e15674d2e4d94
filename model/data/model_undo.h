// The kinds of model data an undo step stores, the steps every kind's snapshot routine
// takes and the texts of the Undo and Redo menu items.
#pragma once

#include <string>

// Kinds of data, as a bit set: a command names the kinds it is about to change.
inline constexpr int kUndoLayers = 1;
inline constexpr int kUndoPoints = 2;
inline constexpr int kUndoPolylines = 4;
inline constexpr int kUndoTins = 8;
inline constexpr int kUndoElevationTexts = 16;
inline constexpr int kUndoTextures = 32;
inline constexpr int kUndoOrtho = 64;
inline constexpr int kUndoOrientation = 128;
inline constexpr int kUndoPointClouds = 256;
inline constexpr int kUndoAllKinds = 2147483647;

// What one kind's snapshot routine is asked to do.
enum class UndoStep {
    Take = 0,     // store the current data, advance the history
    Undo = 1,     // store the current data, step back, load
    Redo = 2,     // step forward, load
    Reapply = 3,  // as Redo: puts back a kind undone before another kind's Undo failed
    Revert = 4,   // step back and load without storing: cancels a Take or a Redo
};

// Results of a snapshot routine.
inline constexpr int kUndoDone = 1;
inline constexpr int kUndoNotDone = -1;     // nothing happened, the history did not move
inline constexpr int kUndoLoadFailed = -2;  // the history moved, loading failed
inline constexpr int kUndoQuiet = -3;       // failed, and the routine has told the user

// String-table numbers of the undo texts.
inline constexpr unsigned kIdsUndoVertices = 18000;  // "Undo last change of vertices..."
inline constexpr unsigned kIdsUndoLabel = 18001;     // "Undo - %s(&U)\tCtrl+Z"
inline constexpr unsigned kIdsLastChangeElevationTexts = 18002;
inline constexpr unsigned kIdsLastChangePoints = 18003;
inline constexpr unsigned kIdsLastChangePolylines = 18004;
inline constexpr unsigned kIdsLastChange3DData = 18005;
inline constexpr unsigned kIdsLastChangeTins = 18008;
inline constexpr unsigned kIdsLastChangeOrtho = 18009;
inline constexpr unsigned kIdsLastChangeTextures = 18013;
inline constexpr unsigned kIdsLastChangeLayers = 18014;
inline constexpr unsigned kIdsLastChangeOrientation = 18015;
inline constexpr unsigned kIdsRedoVertices = 18016;  // "Redo last change of vertices..."
inline constexpr unsigned kIdsRedoLabel = 18017;     // "Redo - %s(&R)\tCtrl+Y"
inline constexpr unsigned kIdsLastChangePointClouds = 18020;
inline constexpr unsigned kIdsUndoFailed = 10391;  // "Failed to update undo history..."

// The menu label of a step: the kind's own text when the set is exactly one kind, else
// "last change of 3D data".
std::string UndoLabelForKinds(int kinds);
// The text of a number among the undo texts (translated when a table has it).
std::string LoadUndoText(unsigned id);
