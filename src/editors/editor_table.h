#pragma once
// Fills the editor table (core/kdeditorreg.h) with the object editors of this layer. The
// program calls it once at start-up; each kind of editor is one row of its table.
void RegisterEditors();
