// The version record reaching the main frame's handling: the most-recent
// message, the new-version dialog whose Yes starts the (stub) installer, the
// update dialog for an installed pack and its Ignore, and tip 215.
#include "shell/updates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/toplevel.h>

#include "controls/flatdialog.h"
#include "controls/flatdialogmodel.h"
#include "controls/textcontrols.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "shell/app.h"
#include "shell/smallwindows.h"
#include "shell/versioncheck.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

std::vector<std::string> g_boxes;
int RecordBox(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

class UpdatesGui : public ::testing::Test {
 protected:
  void SetUp() override {
    g_appFolder = dir.Path();
    ::mkdir(dir.File("Applications").c_str(), 0755);
    dir.Write("Applications/Tollvane", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(dir.File("Applications/Tollvane").c_str(), 0755);
    g_boxes.clear();
    app_SetMessageBoxHook(RecordBox);
  }
  void TearDown() override {
    app_SetMessageBoxHook(nullptr);
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    if (CUpdatesAvailable* offer = g_pUpdatesAvailable.exchange(nullptr)) {
      offer->DestroyWindow();
      delete offer;
    }
    gui_Pump(50);
    update_FreeMapshotOffers();
    g_appFolder = ".";
  }
  CVersionInfo* Info(const char* version, int manual) {
    CVersionInfo* info = update_CreateVersionInfo();
    info->version = version;
    info->manual = manual;
    info->displayVersion = "4.93";
    info->upgradeUrl = "http://example.org/full.run";
    return info;
  }
  static void Click(wxWindow* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  TempDir dir;
  TestSettings settings{dir};
  CRecordingTarget frame;
};

TEST_F(UpdatesGui, SameVersionOnRequestSaysSo) {
  EXPECT_EQ(update_OnVersionInfo(frame.Handle(), nullptr, Info(UPDATE_RUNNING_VERSION, 1), 0), nullptr);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"You have the most recent version."}));
}

TEST_F(UpdatesGui, NewVersionYesStartsTheInstaller) {
  wxWindow* dialog = update_OnVersionInfo(frame.Handle(), nullptr, Info("0409030000", 0), 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(g_boxes.empty());
  bool tip = false;
  for (wxWindow* window : wxTopLevelWindows) tip = tip || window->GetLabel() == "Sorvenix Tips";
  EXPECT_TRUE(tip);
  Click(dialog, ID_FLAT_ACCEPT);
  ASSERT_TRUE(gui_PumpUntil([&] { return access(dir.File("Applications/args.txt").c_str(), F_OK) == 0; }, 5000));
  EXPECT_EQ(dir.Read("Applications/args.txt"), "http://example.org/full.run\n");
  ASSERT_TRUE(frame.WaitForCount(1));
  EXPECT_EQ(frame.Messages()[0].message, WM_SV_DIALOGDONE);
  EXPECT_EQ(frame.Messages()[0].wParam, 4u);
}

TEST_F(UpdatesGui, NewVersionFaceAndTheTipsLink) {
  CVersionInfo* info = Info("0409030000", 0);
  info->description = "Faster refreshes.";
  info->releaseDate = "March 3";
  auto* dialog = dynamic_cast<CFlatDialog*>(update_OnVersionInfo(frame.Handle(), nullptr, info, 0));
  ASSERT_NE(dialog, nullptr);
  const wxSize client = dialog->GetClientSize();
  const CNewVersionLayout l = update_NewVersionLayout(client.GetWidth(), client.GetHeight(), dialog->GetCaptionRect().bottom);
  wxWindow* description = dialog->FindWindow(1248);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->GetPosition(), wxPoint(39, l.description.top));
  EXPECT_EQ(description->GetSize().GetWidth(), client.GetWidth() - 39 - 21);
  EXPECT_GT(dialog->FindWindow(1238)->GetPosition().y, l.questionY);
  const wxImage face = gui_Capture(dialog);
  ASSERT_TRUE(face.IsOk());
  // The rule under the header, and text above it at both ends.
  const int rule = gui_CountPixels(face, wxRect(l.ruleLeft, l.ruleY, l.ruleRight - l.ruleLeft, 1), RGB(0, 0, 0));
  EXPECT_GE(rule, l.ruleRight - l.ruleLeft - 2);
  const COLORREF face0 = gui_PixelAt(face, 5, l.ruleY + 5);
  auto differs = [&](const wxRect& area) { return area.width * area.height - gui_CountPixels(face, area, face0); };
  EXPECT_GT(differs(wxRect(l.ruleLeft, l.ruleY - 16, 60, 14)), 10) << "no release date";
  EXPECT_GT(differs(wxRect(l.ruleRight - 40, l.ruleY - 20, 40, 18)), 10) << "no version";
  EXPECT_GT(differs(wxRect(l.questionX, l.questionY, 200, 14)), 10) << "no question";
  // Tip 215 came with it; its link is our link control in the check box's
  // place 32 pixels up, with the link target.
  CStaticURL* link = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetLabel() == "Sorvenix Tips") link = dynamic_cast<CStaticURL*>(window->FindWindow(1256));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetUrl(), tip_Text(TIP_LINK_TARGET));
  EXPECT_EQ(link->GetPosition().x, 12);
  EXPECT_EQ(link->GetPosition().y + 32, link->GetParent()->FindWindow(1177)->GetPosition().y);
}

TEST_F(UpdatesGui, UpdateOfferForAnInstalledPackAndItsIgnore) {
  ::mkdir(dir.File("Mapshots").c_str(), 0755);
  ASSERT_TRUE(zipbuilder_Write(dir.File("Mapshots/q3.svm"), {{"author.txt", "id q3pack\ndescription Q3 maps\nversion 1,5\n"}}));
  update_SetMapshotOffers({{"More maps", "", "http://example.org/q3.svm", "Q3PACK", 1.6f}});
  EXPECT_EQ(update_OnVersionInfo(frame.Handle(), nullptr, Info(UPDATE_RUNNING_VERSION, 1), 0), nullptr);
  EXPECT_TRUE(g_boxes.empty());  // the offer was shown instead
  ASSERT_NE(g_pUpdatesAvailable.load(), nullptr);
  wxWindow* dialog = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetLabel() == "Mapshot Updates Available") dialog = window;
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->FindWindow(ID_FLAT_ACCEPT)->IsEnabled());
  Click(dialog, ID_FLAT_DISMISS);
  EXPECT_FLOAT_EQ(update_IgnoredVersion("Q3PACK"), 1.6f);
  // Ignored: the same offer is not shown again.
  if (CUpdatesAvailable* offer = g_pUpdatesAvailable.exchange(nullptr)) {
    offer->DestroyWindow();
    delete offer;
  }
  EXPECT_EQ(update_OfferMapshotUpdates(frame.Handle()), 0);
}

}  // namespace
