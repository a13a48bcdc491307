// Help topics without a window: a topic's section read into its display
// name, see-also links and text; missing files and topics; file names under
// the help folder unless they begin with a macro; the topic a component's
// help asks for by its kind; and every component class the start-up
// registers finds its topics in the shipped help files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/file_environment.h"
#include "comp/action_component.h"
#include "comp/comp_units.h"
#include "comp/component_base.h"
#include "comp/map_layer.h"
#include "draw/map_editor_state.h"
#include "editors/help_topics.h"
#include "editors/registration.h"
#include "geo/layer_init.h"
#include "platform/files.h"
#include "raster/action_frame.h"
#include "tree/text_archive.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder named as the help folder, its files written by the test.
struct HelpFolder {
  fs::path dir;
  std::string savedEnv;
  explicit HelpFolder(const std::string& tag) {
    dir = fs::temp_directory_path() / ("p3r_help_" + tag + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    K_AInit0();
    savedEnv = K_FilesEnv->Text();
    K_FilesEnv->Add("QzHelpFiles=" + p3::SysPath(dir.string()) + "\\");
    K_FilesEnv->Add("OtherHelp=" + p3::SysPath((dir / "other").string()) + "\\");
  }
  ~HelpFolder() {
    K_FilesEnv->SetText(savedEnv);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Write(const fs::path& name, const std::string& text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
  }
};

}  // namespace

TEST(HelpTopics, SectionsReadIntoNameLinksAndText) {
  HelpFolder h("sections");
  h.Write("t1.txt",
          "[[A]]\n\n\n#UserName: Topic A title\nFirst line\n\nSecond paragraph\n[[/A]]\n"
          "[[B]]\n#SeeAlso: t1.txt A\n#SeeAlso: \"x y.txt\" C  The C topic  \n\nBody of B\n[[/B]]\n");
  const struct {
    const char* topic;
    bool found;
    const char* user;
    std::vector<std::string> lines;
    std::vector<std::string> seeAlso;  // file|topic|caption
  } cases[] = {
      // leading empty lines and the line after a directive are skipped; an
      // empty line inside the text is kept
      {"A", true, "Topic A title", {"First line", "", "Second paragraph"}, {}},
      // a link with a file and a topic only gets the topic as caption
      {"B", true, "", {"Body of B"}, {"t1.txt|A|A", "x y.txt|C|The C topic"}},
      {"Z", false, "", {"Topic Z not found in t1.txt"}, {}},
  };
  for (const auto& c : cases) {
    const TN_HelpTopicText t = N_ReadHelpTopic("t1.txt", c.topic);
    EXPECT_EQ(t.Found, c.found) << c.topic;
    EXPECT_EQ(t.UserName, c.user) << c.topic;
    EXPECT_EQ(t.Lines, c.lines) << c.topic;
    std::vector<std::string> links;
    for (const TN_HelpEntry& e : t.SeeAlso) links.push_back(e.FileName + "|" + e.Topic + "|" + e.Caption);
    EXPECT_EQ(links, c.seeAlso) << c.topic;
  }
  const TN_HelpTopicText missing = N_ReadHelpTopic("nofile.txt", "A");
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.Lines, std::vector<std::string>{"Topic A not found in nofile.txt"});
  // a missing file is not cached: written later, it is read
  h.Write("late.txt", "[[L]]\nlate\n[[/L]]\n");
  EXPECT_EQ(N_ReadHelpTopic("late.txt", "L").Lines, std::vector<std::string>{"late"});
}

TEST(HelpTopics, NamesBeginningWithAMacroStayOutOfTheHelpFolder) {
  HelpFolder h("macro");
  h.Write("m.txt", "[[T]]\nin help folder\n[[/T]]\n");
  h.Write("other/m.txt", "[[T]]\nin other folder\n[[/T]]\n");
  EXPECT_EQ(N_HelpFileFullName("m.txt"), K_ExpandFileName("(#QzHelpFiles#)m.txt"));
  EXPECT_EQ(N_HelpFileFullName("(#OtherHelp#)m.txt"), K_ExpandFileName("(#OtherHelp#)m.txt"));
  EXPECT_EQ(N_ReadHelpTopic("m.txt", "T").Lines, std::vector<std::string>{"in help folder"});
  EXPECT_EQ(N_ReadHelpTopic("(#OtherHelp#)m.txt", "T").Lines, std::vector<std::string>{"in other folder"});
}

TEST(HelpTopics, ContentEntriesOfTheMainFile) {
  HelpFolder h("content");
  h.Write("QzHelpMain.txt",
          "[[HelpRoot]]\nf1.txt T1 First entry\n\n\"f 2.txt\" T2\n  f3.txt T3   Third  entry \n[[/HelpRoot]]\n");
  std::vector<std::string> got;
  for (const TN_HelpEntry& e : N_GetHelpContent()) got.push_back(e.FileName + "|" + e.Topic + "|" + e.Caption);
  EXPECT_EQ(got, (std::vector<std::string>{"f1.txt|T1|First entry", "f 2.txt|T2|T2", "f3.txt|T3|Third  entry"}));
}

// ---------------------------------------------------------------- components

struct CompHelpTest : CompUnitsTest {};

TEST_F(CompHelpTest, TopicsByTheComponentsKind) {
  std::string file, topic;
  // not a component: nothing
  auto* plainObj = Keep(new TN_UDBase);
  N_GetCompHelpTopic(plainObj, file, topic);
  EXPECT_EQ(file + "|" + topic, "|");
  N_GetCompHelpTopic(nullptr, file, topic);
  EXPECT_EQ(file + "|" + topic, "|");

  const struct {
    const char* names;
    const char* topic;
  } actions[] = {{"Proc1 Proc2", "Proc1"}, {"- Second Third", "Second"}, {"-", "UDActionsList"},
                 {"- -", "UDActionsList"}, {"", "UDActionsList"}};
  for (const auto& c : actions) {
    auto* a = Keep(NewComp<TN_UDAction>("A"));
    a->GetStaticCAction()->CAProcNames.Assign(c.names);
    N_GetCompHelpTopic(a, file, topic);
    EXPECT_EQ(file, "QzHelpUDActions.txt") << c.names;
    EXPECT_EQ(topic, c.topic) << c.names;
  }

  const struct {
    int32_t type;
    const char* topic;
  } layers[] = {{N_mltPoints, "mltPoints1"}, {N_mltLines, "mltLines1"}, {N_mltContours, "mltConts1"},
                {N_mltLabels, "mltHorLabels"}, {N_mltPointComps, ""}, {N_mltNone, ""}};
  for (const auto& c : layers) {
    auto* ml = Keep(NewComp<TN_UDMapLayer>("L"));
    ml->GetStaticCMapLayer()->MLType = uint8_t(c.type);
    N_GetCompHelpTopic(ml, file, topic);
    EXPECT_EQ(topic, c.topic) << c.type;
    // no topic: no file either
    EXPECT_EQ(file, *c.topic ? "QzHelpComps1.txt" : "") << c.type;
  }

  auto* plain = Keep(NewComp("P"));
  N_GetCompHelpTopic(plain, file, topic);
  EXPECT_EQ(file, "QzHelpComps2.txt");
  EXPECT_EQ(topic, K_GetUDTagName(plain));
  EXPECT_EQ(topic, "BaseComp");
}

TEST_F(CompHelpTest, EveryComponentClassOfTheStartUpHasItsTopics) {
  // the shipped files, through the installed program's folder macro
  K_AInit0();
  const std::string savedEnv = K_FilesEnv->Text();
  K_FilesEnv->Add("QzHelpFiles=" + p3::SysPath(std::string(P3_DATA) + "/help") + "\\");
  N_AVRInit();
  const auto hasTopic = [](const std::string& f, const std::string& t) { return N_ReadHelpTopic(f, t).Found; };
  std::set<std::string> missing;
  int32_t comps = 0;
  for (int i = 0; i < K_MaxUDClassCodes; ++i) {
    const TN_UDClassRef* ref = K_UDClassRefs[i];
    if (!ref || !ref->Create) continue;
    TN_UDBase* obj = ref->Create();
    const bool isComp = N_IsComp(obj);
    std::string file, topic;
    if (isComp) N_GetCompHelpTopic(obj, file, topic);
    TN_UDBase::ReleaseRef(obj);
    if (!isComp) continue;
    ++comps;
    // the component's own help and the record-array editor's help
    if (!hasTopic("HelpComponents.txt", ref->Name)) missing.insert(std::string("HelpComponents.txt ") + ref->Name);
    if (!file.empty() && !hasTopic(file, topic)) missing.insert(file + " " + topic);
    if (!hasTopic("QzHelpComps2.txt", K_UDClassNames[i])) missing.insert("QzHelpComps2.txt " + K_UDClassNames[i]);
  }
  EXPECT_GE(comps, 20);
  for (const char* t : {"mltPoints1", "mltLines1", "mltConts1", "mltHorLabels"})
    if (!hasTopic("QzHelpComps1.txt", t)) missing.insert(std::string("QzHelpComps1.txt ") + t);
  ASSERT_NE(N_ActionProcs, nullptr);
  EXPECT_GT(N_ActionProcs->Count(), 0);
  for (int i = 0; i < N_ActionProcs->Count(); ++i)
    if (const std::string n = N_ActionProcs->Names(i); !hasTopic("QzHelpUDActions.txt", n))
      missing.insert("QzHelpUDActions.txt " + n);
  if (!hasTopic("QzHelpUDActions.txt", "UDActionsList")) missing.insert("QzHelpUDActions.txt UDActionsList");
  // every content entry of the main file leads to a topic
  const std::vector<TN_HelpEntry> content = N_GetHelpContent();
  EXPECT_FALSE(content.empty());
  for (const TN_HelpEntry& e : content)
    if (!hasTopic(e.FileName, e.Topic)) missing.insert(e.FileName + " " + e.Topic);
  EXPECT_TRUE(missing.empty()) << [&] {
    std::string s;
    for (const std::string& m : missing) s += m + "\n";
    return s;
  }();
  N_FreeActionProcs();
  N_FreeMEGlobals();
  N_FreeGeoLayer();
  K_FilesEnv->SetText(savedEnv);
}
