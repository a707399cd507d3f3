// The version record reaching the main frame's handling: the most-recent
// message, the new-version dialog whose Yes starts the (stub) installer, the
// update dialog for an installed pack (its list's check glyphs, Update and
// Ignore), and tip 215.
#include "shell/updates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <wx/button.h>
#include <wx/toplevel.h>

#include "controls/flatdialog.h"
#include "controls/flatdialogmodel.h"
#include "controls/listctrl.h"
#include "controls/textcontrols.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "shell/app.h"
#include "shell/appicons.h"
#include "shell/smallwindows.h"
#include "shell/versioncheck.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

// Texts handed to the message box hook, in call order. It sits at file scope because the hook is a
// plain function with no access to the fixture; SetUp empties it so that a test sees only its own
// boxes.
std::vector<std::string> g_boxes;
// Answers IDOK at once and shows nothing, so no modal box can block a test that has nobody to
// close it.
int RecordBox(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

class UpdatesGui : public ::testing::Test {
 protected:
  void SetUp() override {
    g_appFolder = dir.Path();
    ::mkdir(dir.File("Applications").c_str(), 0755);
    // The stub echoes its arguments, joined by spaces and ended by a newline, into args.tmp and
    // then renames that to args.txt. The tests poll for args.txt and read it as soon as it exists,
    // so the rename keeps them from reading a half-written file.
    dir.Write("Applications/Tollvane", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(dir.File("Applications/Tollvane").c_str(), 0755);
    g_boxes.clear();
    app_SetMessageBoxHook(RecordBox);
  }
  void TearDown() override {
    app_SetMessageBoxHook(nullptr);
    // Destroying a top-level window is deferred, so the list can be walked while its windows are
    // being closed. The pump further down lets the deletions run before the offers are freed and
    // the folders reset.
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    // The exchange clears the global before the object goes, so nothing run by the pump can reach
    // a deleted offer through it.
    if (CUpdatesAvailable* offer = g_pUpdatesAvailable.exchange(nullptr)) {
      offer->DestroyWindow();
      delete offer;
    }
    gui_Pump(50);
    update_FreeMapshotOffers();
    g_appFolder = ".";
    app_SetIconFolder("");
  }
  // Builds the record with everything but the two fields that steer the outcome, version and
  // manual, held constant. No test frees the record or touches it after passing it to
  // update_OnVersionInfo.
  CVersionInfo* Info(const char* version, int manual) {
    CVersionInfo* info = update_CreateVersionInfo();
    info->version = version;
    info->manual = manual;
    info->displayVersion = "4.93";
    info->upgradeUrl = "http://example.org/full.run";
    return info;
  }
  // Sends the button event straight to the handler, so it is processed before Click returns and
  // needs neither mouse nor focus. It does not check whether the button is enabled. A failed
  // assertion here leaves only this helper, not the calling test.
  static void Click(wxWindow* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  TempDir dir;
  // Must stay below dir: members are built in declaration order, and this one takes dir in its
  // initializer.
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
  // The tip is a top-level window of its own, so it has to be found by title; the returned pointer
  // is the new-version dialog.
  for (wxWindow* window : wxTopLevelWindows) tip = tip || window->GetLabel() == "Sorvenix Tips";
  EXPECT_TRUE(tip);
  Click(dialog, ID_FLAT_ACCEPT);
  // The installer runs as a separate process, hence the wait of up to five seconds for its output.
  ASSERT_TRUE(gui_PumpUntil([&] { return access(dir.File("Applications/args.txt").c_str(), F_OK) == 0; }, 5000));
  EXPECT_EQ(dir.Read("Applications/args.txt"), "http://example.org/full.run\n");
  // Stops the test if no message came, since the lines below index the first one.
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
  // The expected positions come from the same layout function, fed with the real client size and
  // caption height, so they follow the window instead of being fixed numbers.
  const CNewVersionLayout l = update_NewVersionLayout(client.GetWidth(), client.GetHeight(), dialog->GetCaptionRect().bottom);
  wxWindow* description = dialog->FindWindow(1248);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->GetPosition(), wxPoint(39, l.description.top));
  // The width is what remains between a left margin of 39 and a right margin of 21: a client 400
  // wide would give 340.
  EXPECT_EQ(description->GetSize().GetWidth(), client.GetWidth() - 39 - 21);
  EXPECT_GT(dialog->FindWindow(1238)->GetPosition().y, l.questionY);
  const wxImage face = gui_Capture(dialog);
  ASSERT_TRUE(face.IsOk());
  // The rule under the header, and text above it at both ends.
  const int rule = gui_CountPixels(face, wxRect(l.ruleLeft, l.ruleY, l.ruleRight - l.ruleLeft, 1), RGB(0, 0, 0));
  EXPECT_GE(rule, l.ruleRight - l.ruleLeft - 2);
  // A pixel just below the rule, near the left edge, serves as the background colour for the text
  // checks.
  const COLORREF face0 = gui_PixelAt(face, 5, l.ruleY + 5);
  // Counts the pixels that are not background, which detects text without depending on the font. A
  // 60 by 14 area has 840 pixels; if 800 match the background, the result is 40.
  auto differs = [&](const wxRect& area) { return area.width * area.height - gui_CountPixels(face, area, face0); };
  EXPECT_GT(differs(wxRect(l.ruleLeft, l.ruleY - 16, 60, 14)), 10) << "no release date";
  EXPECT_GT(differs(wxRect(l.ruleRight - 40, l.ruleY - 20, 40, 18)), 10) << "no version";
  EXPECT_GT(differs(wxRect(l.questionX, l.questionY, 200, 14)), 10) << "no question";
  // Tip 215 came with it; its link is our link control in the check box's
  // place 32 pixels up, with the link target.
  CStaticURL* link = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetLabel() == "Sorvenix Tips") link = dynamic_cast<CStaticURL*>(window->FindWindow(1256));
  // Fails both when the control is absent and when it is of another class, as the cast gives null
  // in either case.
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetUrl(), tip_Text(TIP_LINK_TARGET));
  EXPECT_EQ(link->GetPosition().x, 12);
  EXPECT_EQ(link->GetPosition().y + 32, link->GetParent()->FindWindow(1177)->GetPosition().y);
}

TEST_F(UpdatesGui, UpdateOfferForAnInstalledPackAndItsIgnore) {
  ::mkdir(dir.File("Mapshots").c_str(), 0755);
  ASSERT_TRUE(zipbuilder_Write(dir.File("Mapshots/q3.svm"), {{"author.txt", "id q3pack\ndescription Q3 maps\nversion 1,5\n"}}));
  // The offer's id differs from the installed one in case only and must still match it, and the
  // installed version, written with a comma, must read as lower than 1.6.
  update_SetMapshotOffers({{"More maps", "", "http://example.org/q3.svm", "Q3PACK", 1.6f}});
  // The same call as for the plain same-version answer. The result is null here too, so the offer
  // window has to be found through the global and by its title.
  EXPECT_EQ(update_OnVersionInfo(frame.Handle(), nullptr, Info(UPDATE_RUNNING_VERSION, 1), 0), nullptr);
  EXPECT_TRUE(g_boxes.empty());  // the offer was shown instead
  ASSERT_NE(g_pUpdatesAvailable.load(), nullptr);
  wxWindow* dialog = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetLabel() == "Mapshot Updates Available") dialog = window;
  ASSERT_NE(dialog, nullptr);
  // No row is checked yet, so Update is not available.
  EXPECT_FALSE(dialog->FindWindow(ID_FLAT_ACCEPT)->IsEnabled());
  Click(dialog, ID_FLAT_DISMISS);
  EXPECT_FLOAT_EQ(update_IgnoredVersion("Q3PACK"), 1.6f);
  // Ignored: the same offer is not shown again.
  if (CUpdatesAvailable* offer = g_pUpdatesAvailable.exchange(nullptr)) {
    offer->DestroyWindow();
    delete offer;
  }
  // The installed pack is still older than the offer, so the stored ignored version is what makes
  // this 0; with nothing ignored, the list test below gets 1 from the same call.
  EXPECT_EQ(update_OfferMapshotUpdates(frame.Handle()), 0);
}

// The offers list draws its check boxes with glyphs 486 and 487 of the
// install folder, sorted by name; a click on a box enables Update, which
// starts the installer for the offer of that row.
TEST_F(UpdatesGui, UpdateListShowsTheCheckGlyphsAndUpdatesTheCheckedRow) {
  ::mkdir(dir.File("Mapshots").c_str(), 0755);
  ::mkdir(dir.File("Graphics").c_str(), 0755);
  ::mkdir(dir.File("Graphics/Icons").c_str(), 0755);
  ::mkdir(dir.File("Graphics/Icons/Glyphs").c_str(), 0755);
  for (const char* glyph : {"486.ico", "487.ico"}) {
    std::ifstream in(std::string(SV_SHIPPED_DIR) + "/Graphics/Icons/Glyphs/" + glyph, std::ios::binary);
    ASSERT_TRUE(in.good()) << glyph;
    std::ofstream(dir.File(std::string("Graphics/Icons/Glyphs/") + glyph), std::ios::binary) << in.rdbuf();
  }
  // Set before the offer is made, so that the glyphs copied above are in place when the list is
  // created.
  app_SetIconFolder(dir.Path().c_str());
  ASSERT_TRUE(zipbuilder_Write(dir.File("Mapshots/z.svm"), {{"author.txt", "id zeta\ndescription Zeta maps\nversion 1\n"}}));
  ASSERT_TRUE(zipbuilder_Write(dir.File("Mapshots/a.svm"), {{"author.txt", "id alpha\ndescription Alpha maps\nversion 1\n"}}));
  // Zeta is offered first but sorts last, so row order and offer order differ and a mix-up of the
  // two would show in the installer's arguments.
  update_SetMapshotOffers({{"New zeta", "", "http://example.org/z.svm", "zeta", 2.0f},
                           {"New alpha", "", "http://example.org/a.svm", "alpha", 2.0f}});
  ASSERT_EQ(update_OfferMapshotUpdates(frame.Handle()), 1);
  wxWindow* dialog = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetLabel() == "Mapshot Updates Available") dialog = window;
  ASSERT_NE(dialog, nullptr);
  auto* list = dynamic_cast<CListCtrlEx*>(dialog->FindWindow(1316));
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->GetCheckIcon(0), nullptr);
  EXPECT_NE(list->GetCheckIcon(1), nullptr);
  EXPECT_EQ(list->GetRowHeight(), 16);
  ASSERT_EQ(list->GetItemCount(), 2);
  // The row text is the description from the installed pack's author.txt, not the title of the
  // offer.
  EXPECT_EQ(list->GetItemText(0, 1), "Alpha maps");
  EXPECT_EQ(list->GetItemText(1, 1), "Zeta maps");

  RECT box{};
  ASSERT_TRUE(list->GetCellRect(1, 0, &box));
  const wxRect area(box.left, box.top, box.right - box.left, box.bottom - box.top);
  const wxImage unchecked = gui_Capture(list).GetSubImage(area);
  // The unchecked glyph is drawn: the cell is not one flat colour.
  const COLORREF corner = gui_PixelAt(unchecked, 0, 0);
  // More than 8 pixels must differ from the corner colour: in a 16 by 16 cell, at most 247 of the
  // 256 may match it.
  EXPECT_LT(gui_CountPixels(unchecked, wxRect(0, 0, area.width, area.height), corner), area.width * area.height - 8);

  // Press and release both go to the centre of the box in row 1, in the list's own coordinates.
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetPosition(wxPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  list->GetEventHandler()->ProcessEvent(click);
  wxMouseEvent release(wxEVT_LEFT_UP);
  release.SetPosition(click.GetPosition());
  list->GetEventHandler()->ProcessEvent(release);
  EXPECT_EQ(list->GetCheck(1, 0), 1);
  // The check state changes at once, but the button is given time to follow while events are
  // pumped.
  ASSERT_TRUE(gui_PumpUntil([&] { return dialog->FindWindow(ID_FLAT_ACCEPT)->IsEnabled(); }));
  // The checked glyph differs from the unchecked one.
  const wxImage checked = gui_Capture(list).GetSubImage(area);
  // Compares the same cell before and after the click, pixel by pixel; at least 5 must have
  // changed.
  int differing = 0;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) differing += gui_PixelAt(checked, x, y) != gui_PixelAt(unchecked, x, y);
  EXPECT_GT(differing, 4);

  Click(dialog, ID_FLAT_ACCEPT);
  ASSERT_TRUE(gui_PumpUntil([&] { return access(dir.File("Applications/args.txt").c_str(), F_OK) == 0; }, 5000));
  // The address is zeta's, the offer behind row 1 of the sorted list; using the row number as an
  // index into the offers would have given a.svm.
  EXPECT_EQ(dir.Read("Applications/args.txt"), "/pt http://example.org/z.svm 16\n");
}

}  // namespace
