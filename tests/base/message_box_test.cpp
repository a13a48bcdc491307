// The message box's caption (the program's name by default), kind and help
// context, seen through a recording message interface.
#include <gtest/gtest.h>

#include <string>

#include "base/message_box.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"

TEST(ShowMessage, CaptionKindAndHelp) {
  struct Rec {
    std::string caption, text;
    p3::TMsgDlgType type = p3::mtCustom;
    p3::TMsgDlgButtons buttons = 0;
    int help = -2;
    p3::TMessageHooks Hooks() {
      p3::TMessageHooks hooks;
      hooks.CaptionMessageDlg = [this](std::string_view cap, std::string_view t, p3::TMsgDlgType ty,
                                       p3::TMsgDlgButtons b, int, int h) {
        caption = cap, text = t, type = ty, buttons = b, help = h;
        return p3::mrOk;
      };
      return hooks;
    }
  } ui;
  p3test::HooksScope scope(p3::SetMessageHooks, ui.Hooks());
  struct {
    int32_t kind;
    p3::TMsgDlgType type;
  } kinds[] = {{0, p3::mtInformation}, {1, p3::mtWarning}, {2, p3::mtError}, {7, p3::mtWarning}};
  for (auto& k : kinds) {
    K_ShowMessage("msg", "Cap", k.kind, -1);
    EXPECT_EQ(ui.type, k.type);
    EXPECT_EQ(ui.caption, "Cap");
    EXPECT_EQ(ui.buttons, p3::mbOK);
  }
  K_ShowMessage("msg", "", 0, 12);
  EXPECT_EQ(ui.buttons, p3::mbOK | p3::mbHelp);
  EXPECT_EQ(ui.help, 12);
  EXPECT_EQ(ui.caption, "base_tests");  // the program's name without folder and extension
}
