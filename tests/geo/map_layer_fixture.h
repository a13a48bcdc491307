// Fixture of the map-layer tests: the tree's start-up with the serial
// buffers and the map-layer classes registered, objects that free
// themselves, and the binary and text forms of one object as bytes and
// text, written and read back through the objects' own operations; golden
// texts of tests/fixtures/geo and the part of a statistics text that a
// concrete layer adds.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "base/binary_buffer.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "geo/map_import.h"
#include "geo/map_resources.h"
#include "geo/points_layer.h"
#include "geo/reference_layer.h"
#include "tree/shared_fixture.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"

struct MapLayerTest : TreeTest {
  void SetUp() override {
    TreeTest::SetUp();
    K_InitSerialBufs();
    K_UDTextInit();
    N_InitMapLayerClasses();
  }
};

// A data-tree object held by the test and freed at the end of its scope.
template <class T>
class Owned {
public:
  Owned() : p_(new T) { p_->RefCounter = 1; }
  explicit Owned(T* p) : p_(p) {
    if (p_) p_->RefCounter = 1;
  }
  ~Owned() {
    if (p_) TN_UDBase::ReleaseRef(p_, nullptr);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  T* get() const { return p_; }

private:
  T* p_;
};

// The message of the error f raises (the system's exceptions, assertions
// among them); empty when it raises none.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const p3::Exception& e) {
    return e.Message();
  }
  return {};
}

// The bytes an object writes after the buffer header.
inline std::string BinForm(TN_UDBase& obj) {
  TN_SerialBuf buf;
  obj.AddFieldsToSBuf(buf);
  return std::string(buf.Data().substr(N_SBufHeaderSize));
}

// Reads bytes (as BinForm gives them) into obj; the error text, empty on
// success. Only TK_LoadUDDataError is caught: other errors fail the test.
inline std::string ReadBin(TN_UDBase& obj, const std::string& bytes) {
  std::string all(N_SBufHeaderSize, '\0');
  all.replace(0, 9, "Data_Tree");
  all += bytes;
  TN_SerialBuf buf;
  buf.LoadFromMem(all.data(), int32_t(all.size()));
  buf.ReadOfs = N_SBufHeaderSize;
  try {
    obj.GetFieldsFromSBuf(buf);
  } catch (const TK_LoadUDDataError& e) {
    return e.Message().empty() ? "?" : e.Message();
  }
  return {};
}

// The object's element (its class tag with its attributes and content) as
// the archive writer gives it, lines ended by "\n" (in place of the file's
// CR LF, also inside the blocks of lines some writers add as one item).
inline std::string TextForm(TN_UDBase& obj) {
  TK_SerialTextBuf sbuf;
  K_SaveFieldsToText(&obj, sbuf);
  const std::string t = sbuf.Lines.Text();
  std::string s;
  s.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i)
    if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) s += t[i];
  return s;
}

// Reads one element of obj's class from the text into obj through its own
// reader; the error text, empty on success (TK_LoadUDDataError and
// assertions are caught).
inline std::string ReadText(TN_UDBase& obj, const std::string& text) {
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(text);
  sbuf.PrepareForLoading();
  try {
    std::string tag;
    int32_t type;
    sbuf.GetTag(tag, type);
    const bool empty = sbuf.IsEmptyElement(tag);
    K_SetTextElemEmpty(empty);
    obj.GetFieldsFromText(sbuf);
    if (!empty) K_STBufReadCloseTag(sbuf, tag);
  } catch (const TK_LoadUDDataError& e) {
    return e.Message().empty() ? "?" : e.Message();
  } catch (const p3::EAssertionFailed& e) {
    return e.Message().empty() ? "?" : e.Message();
  }
  return {};
}

// The whole text of a file of tests/fixtures/geo.
inline std::string GeoFixtureText(const char* name) {
  std::ifstream f(std::string(P3_FIXTURES) + "/geo/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The lines a layer's statistics text adds after the text every coded-object
// layer writes (which must come first, unchanged), each ended by "\n".
inline std::string StatsAfterBase(const TN_UCObjLayer& layer) {
  p3::TStringList base, all;
  layer.TN_UCObjLayer::AddStatInfoToStrings(base);
  layer.AddStatInfoToStrings(all);
  std::string text;
  for (int i = 0; i < all.Count(); ++i) {
    if (i < base.Count()) {
      EXPECT_EQ(all[i], base[i]) << "base line " << i;
    } else {
      text += all[i] + "\n";
    }
  }
  return text;
}

// The real countries map (286 rings, the MID code in dimension 0) imported
// as a LINES layer under root's "CObjects"; nil when the import fails.
inline TN_ULines* ImportCountryLines(TN_UDBase* root) {
  K_RegisterUDRArrayClass();
  TN_MIFImportParams p;
  p.Kind = "LINES";
  p.Suffix = "World";
  p.FileName = std::string(P3_FIXTURES) + "/geo/countries-110m.mif";
  p.DataRoot = root;
  p.Params = "0 1";
  EXPECT_EQ(N_ImportMIF(p), 286);
  TN_UDBase* objects = root->DirChildByObjName("CObjects");
  return objects ? dynamic_cast<TN_ULines*>(objects->DirChildByObjName("LWorld")) : nullptr;
}
