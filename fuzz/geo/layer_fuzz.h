// What the map-layer fuzz targets share: the start-up of the tree, the
// serial buffers and the map-layer classes (messages silenced), an object
// of a class code that frees itself, and an object's binary and text forms
// written and read through its own operations. Header only.
#pragma once
#include <cstring>
#include <string>

#include "base/binary_buffer.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/layer_init.h"
#include "platform/messages.h"
#include "tree/objects.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace p3fuzz {

inline void SetupMapLayers() {
  static bool done = false;
  if (done) return;
  done = true;
  p3::SetMessageLogHooks(p3::TMessageLogHooks{[](const std::string&) {}});
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_UDTextInit();
  N_InitMapLayerClasses();
}

// A new object of the class, held by this scope.
struct OwnedObj {
  TN_UDBase* p;
  explicit OwnedObj(int ci) : p(K_CreateUDByClassCode(ci)) { p->RefCounter = 1; }
  ~OwnedObj() { TN_UDBase::ReleaseRef(p, nullptr); }
  OwnedObj(const OwnedObj&) = delete;
  OwnedObj& operator=(const OwnedObj&) = delete;
};

// Loads a binary form (the bytes after the buffer header) into obj; false
// on a load error.
inline bool LoadBinForm(TN_UDBase* obj, const std::string& bytes) {
  std::string all(N_SBufHeaderSize, '\0');
  std::memcpy(all.data(), "Data_Tree", 9);
  all += bytes;
  TN_SerialBuf buf;
  buf.LoadFromMem(all.data(), int32_t(all.size()));
  buf.ReadOfs = N_SBufHeaderSize;
  try {
    obj->GetFieldsFromSBuf(buf);
  } catch (const TK_LoadUDDataError&) {
    return false;
  }
  return true;
}

inline std::string SaveBinForm(TN_UDBase* obj) {
  TN_SerialBuf buf;
  obj->AddFieldsToSBuf(buf);
  return std::string(buf.Data().substr(N_SBufHeaderSize));
}

// Reads an element (tag, attributes, content) into obj; false on an error
// of the form.
inline bool ReadTextForm(TN_UDBase* obj, const std::string& text) {
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(text);
  try {
    sbuf.PrepareForLoading();
    std::string tag;
    int32_t type;
    sbuf.GetTag(tag, type);
    if (type != K_ttOpen) return false;
    const bool empty = sbuf.IsEmptyElement(tag);
    K_SetTextElemEmpty(empty);
    obj->GetFieldsFromText(sbuf);
  } catch (const TK_LoadUDDataError&) {
    return false;
  } catch (const p3::EAssertionFailed&) {
    return false;
  }
  return true;
}

inline std::string WriteTextForm(TN_UDBase* obj) {
  TK_SerialTextBuf sbuf;
  K_SaveFieldsToText(obj, sbuf);
  std::string s;
  for (int i = 0; i < sbuf.Lines.Count(); ++i) s += sbuf.Lines[i] + "\n";
  return s;
}

}  // namespace p3fuzz
