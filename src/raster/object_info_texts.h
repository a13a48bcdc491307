// The texts the object menu's "View Info" commands and the record-array
// editor show about a data-tree object: the kind-specific description, the
// object's fields as text and its own dump. Lines only; the launch routines
// (raster/ui/launch_routines.h) put them into the plain editor window.
#pragma once
#include <string>

#include "platform/strings.h"

class TK_RArray;
class TN_UDBase;

// " Number of Elements:   " + the array's element count and
// " Codes Dimension Name: " + the name of the code dimension it indexes.
void N_AddCSDimInfo(const TK_RArray* CSDim, p3::TStringList& Lines);
// "  UObj is nil" for nil; else the object's own dump and an empty line.
void N_AddUObjSysInfo(TN_UDBase* Obj, p3::TStringList& Lines);
// Replaces the lines with the description of the object by its kind (an
// empty line, a header "***** Info about <kind> "<name>":" and the kind's
// lines), "ObjInfo: " + its info text when it has one, an empty line and,
// while the map editor's AddSysInfoToInfo is set, its own dump. Nothing
// (lines untouched) for nil.
void N_UObjInfoLines(TN_UDBase* Obj, p3::TStringList& Lines);
// Replaces the lines with the object's fields in text form (one object, no
// children), references inside the current archive written relative to it
// ("CA:"); the map editor's FullTextDump keeps zero values in the text.
// Raises the writer's errors.
void N_UObjFieldsTextLines(TN_UDBase* Obj, p3::TStringList& Lines);
// Replaces the lines with the system info: N_AddUObjSysInfo and, when the
// object has an info text, "Info: " + that text.
void N_UObjSysInfoLines(TN_UDBase* Obj, p3::TStringList& Lines);
