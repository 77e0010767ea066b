// cubby-draw-images: draws every image the application asks for by name, as PNG files
// at scale 2 ("name@2x.png"), into the folder given on the command line, and writes
// names.txt there: one line per name, spelled as the application spells it.
//
// The pictures are simple vector drawings: a shape, a colour and a pictogram from the
// icon font (or a plain shape), at the size the screens lay them out at, made of the
// painters of painters.h. They are generated at build time so the repository holds no
// binary artwork.
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "resources/images/painters.h"

namespace {

using namespace painters;

// Emoji pictures are named by their number; the feed's codes use small numbers.
constexpr int kEmojiCount = 105;

// One row of the table that main walks. The paint function receives the size as an argument, so a
// shared painter such as icon or glyph adapts to the row it stands in.
struct Entry {
    // Also decides the output path: main cuts a final ".png" and appends "@2x.png", so two names
    // that differ just by that ending would land on the same file.
    std::string name;  // as the application asks for it ("Btn_trash.png", "Kestwin.bundle/up", "movie_thumb")
    // In layout units, before scaling: main draws at scale 2, so a {20, 20} entry becomes a
    // picture of 40 by 40 pixels.
    Size size;
    // Runs long after the add call that stored it has returned, so a painter must not hold
    // references to locals of the functions below. The lambdas written here capture nothing.
    std::function<void(cairo_t*, Size)> paint;
};

// Adds one image to the table.
using Add = std::function<void(std::string name, Size size, std::function<void(cairo_t*, Size)> paint)>;

// The application's own screens: backgrounds, buttons, tabs, list marks and icons.
void addApplicationImages(const Add& add) {
    // The home screen writes the school's name in white near the bottom: the page
    // deepens towards there so the name stands out.
    add("Bg_MainPage.png", {320, 568}, gradient(Color::fromRGB(110, 180, 235), Color::fromRGB(35, 100, 175)));
    // The title's box starts at 35% of the height, 161 units down the 460, and is 60 high across
    // the full width.
    add("Bg_PreView.png", {320, 460},
        layers({gradient(Color::fromRGB(255, 210, 120), Color::fromRGB(255, 245, 220)), [](cairo_t* cr, Size s) {
                    label(cr, "Cubby", Rect(0, s.height * 0.35, s.width, 60), kOrange, 40, true);
                }}));
    // The class picker's panel (drawn at its phone size, stretched to fill it): a band
    // in the bar colour under the white heading "请选择", white below for the rows.
    add("Bg_pop.png", {262, 302}, [](cairo_t* cr, Size s) {
        set(cr, Color::white());
        // cairo_paint covers the whole surface with the current colour and ignores paths, so it
        // has to come before the band; the other way round the white would hide it.
        cairo_paint(cr);
        set(cr, Color::fromRGB(254, 116, 114));
        // With a height of 302 the band is about 36 units deep.
        cairo_rectangle(cr, 0, 0, s.width, s.height * 0.12);
        cairo_fill(cr);
    });
    add("Btn_Person.png", {30, 30}, portrait(kBlue));
    add("Btn_cam.png", {30, 30}, iconBadge(kDark, icons::kVideo));
    add("Btn_yes.png", {20, 20}, frame(kGreen, true, 10));
    add("Btn_no.png", {20, 20}, frame(kGrey, false, 10));
    add("Btn_trash.png", {20, 20}, glyph("✕", kRed));
    // The chosen post type's button background, stretched to the button.
    add("Btn_redSelected.png", {80, 30}, bar(kRed, 5));
    add("Btn_favor.png", {24, 24}, star(kOrange, false));
    add("Btn_favorSelected.png", {24, 24}, star(kOrange, true));
    add("Btndownload.png", {30, 30}, download(kBlue));
    add("Btndownload_press.png", {30, 30}, download(kBlue.withAlpha(0.5)));
    add("Btn_Mystore.png", {60, 60}, iconBadge(kOrange, icons::kStar, Color::white(), false));
    add("Btn_Myload.png", {60, 60}, iconBadge(kBlue, icons::kFolderDownload, Color::white(), false));
    add("Btn_Education.png", {60, 60}, iconBadge(kGreen, icons::kBookOpen, Color::white(), false));
    add("Btn_Teaching.png", {60, 60}, iconBadge(kPurple, icons::kLightbulb, Color::white(), false));
    // Names are kept without ".png" because the loop builds a second name from each by adding
    // letters at the end.
    const std::pair<const char*, char32_t> tabs[] = {{"Btn_bblisten", icons::kHeadphones},
                                                     {"Btn_bblook", icons::kTelevision},
                                                     {"Btn_bbstudy", icons::kSchool},
                                                     {"Btn_bbmy", icons::kAccount}};
    // Each tab gives a grey picture under its own name and a blue one with "ed" added, such as
    // "Btn_bbmy" and "Btn_bbmyed". The name is a plain character pointer, so it is made a
    // std::string before the suffix can be joined to it.
    for (auto [name, code] : tabs) {
        add(name, {30, 30}, icon(code, kGrey));
        add(std::string(name) + "ed", {30, 30}, icon(code, kBlue));
    }
    add("But_Noti.png", {120, 120}, tile(kOrange, icons::kBullhorn, "通知"));
    add("But_SCAssignment.png", {120, 120}, tile(kBlue, icons::kClipboardText, "作业"));
    add("But_SCContact.png", {120, 120}, tile(kGreen, icons::kForum, "家校联系"));
    add("But_ClassCircle.png", {120, 120}, tile(kPink, icons::kCameraIris, "班级圈"));
    add("But_SCSignIn.png", {120, 120}, tile(kPurple, icons::kCalendarCheck, "签到"));
    add("But_Treasury.png", {120, 120}, tile(Color::fromRGB(220, 170, 40), icons::kLibraryBooks, "宝库"));
    add("But_Delete.png", {20, 20}, badge(kRed, "−"));
    add("But_Edit.png", {20, 20}, iconBadge(kBlue, icons::kPencil));
    add("Log_head.png", {26, 26}, portrait(kOrange));
    add("Log_per.png", {20, 20}, icon(icons::kAccount, kGrey));
    add("Log_key.png", {20, 20}, icon(icons::kKeyVariant, kGrey));
    add("Log_remyes.png", {20, 20}, frame(kBlue, true));
    add("NavBtn_back.png", {20, 20}, icon(icons::kChevronLeft, Color::white(), 1.2));
    add("NavBtn_new.png", {20, 20}, glyph("+", Color::white()));
    add("NavBtn_search.png", {20, 20}, [](cairo_t* cr, Size s) {
        set(cr, Color::white());
        cairo_set_line_width(cr, 2);
        // At 20 units the lens is centred on 8.4 with radius 5.6, so its rim crosses the lower
        // right diagonal at about 12.4, which is where the handle begins. Changing one of these
        // fractions means adjusting the other.
        cairo_arc(cr, s.width * 0.42, s.height * 0.42, s.width * 0.28, 0, 2 * kPi);
        // Starts a new subpath. Without it cairo_line_to would continue from the end of the arc,
        // at the circle's right-hand side. The single stroke below then draws lens and handle
        // together.
        cairo_move_to(cr, s.width * 0.62, s.height * 0.62);
        cairo_line_to(cr, s.width * 0.9, s.height * 0.9);
        cairo_stroke(cr);
    });
    add("Pic_down.png", {20, 12}, chevron('d', kGrey));
    add("Pic_downpull.png", {30, 16}, chevron('d', kDark));
    add("Pic_uppull.png", {30, 16}, chevron('u', kDark));
    add("Pic_setting.png", {24, 24}, gear(kDark));
    // The phone-number field shows "Pic_pac.png" and the check-code field "Pic_phone.png":
    // the pictures follow the fields, a phone beside the number and a message beside the
    // code the message brings.
    add("Pic_pac.png", {20, 20}, icon(icons::kCellphone, kGrey));
    add("Pic_phone.png", {20, 20}, icon(icons::kMessageText, kGrey));
    add("back.png", {20, 20}, icon(icons::kChevronLeft, kDark, 1.2));
    add("btn_setting.png", {24, 24}, gear(Color::white()));
    add("Setting", {24, 24}, gear(Color::white()));
    add("calendar.png", {20, 20}, layers({bar(Color::white(), 3, kGrey), [](cairo_t* cr, Size s) {
                                              // The red band sits one unit in from the edges, so
                                              // the grey border of the bar beneath stays visible.
                                              // At 20 units it is 5.6 deep and the number's box
                                              // starts just below it, at 6. Cairo keeps path and
                                              // colour apart, so setting the colour after the
                                              // rectangle works.
                                              cairo_rectangle(cr, 1, 1, s.width - 2, s.height * 0.28);
                                              set(cr, kRed);
                                              cairo_fill(cr);
                                              label(cr, "31", Rect(0, s.height * 0.3, s.width, s.height * 0.7), kDark,
                                                    s.height * 0.45, true);
                                          }}));
    // Names without ".png" are entered that way because names.txt repeats them exactly; the file
    // on disk still gets the "@2x.png" ending.
    add("movie_thumb", {60, 60}, playMark());
    add("movie_play", {40, 40}, icon(icons::kPlay, Color::white(), 0.8));
    add("movie_pause", {40, 40}, icon(icons::kPause, Color::white(), 0.8));
    add("icon01.png", {60, 60}, badge(kOrange, "C", Color::white(), false));
    // The application's own icon (the desktop window's).
    add("AppIcon", {64, 64}, iconBadge(kOrange, icons::kHumanChild, Color::white(), false));
    add("fw_r2_c2.png", {20, 20}, icon(icons::kCommentOutline, kGrey));
    add("zan.png", {16, 16}, icon(icons::kThumbUp, kRed));
    // A plain background: the comment bar's button writes its own title on it.
    add("button_send_comment.png", {60, 30}, bar(kGreen, 4));
    add("AdPic_But", {64, 64}, layers({frame(kGrey, false, 4, 1), glyph("+", kGrey)}));
}

// The chat and answer screens: the input bar, the bubbles, the attachment rows, the
// recording and voice marks, and the emoji pictures.
void addChatImages(const Add& add) {
    add("chat_bottom_keyboard_nor.png", {30, 30}, iconBadge(Color::white(), icons::kKeyboard, kDark));
    add("chat_bottom_keyboard_press.png", {30, 30}, iconBadge(Color::white(0.85), icons::kKeyboard, kDark));
    add("chat_bottom_up_nor.png", {30, 30}, badge(Color::white(), "+", kDark));
    add("chat_bottom_up_press.png", {30, 30}, badge(Color::white(0.85), "+", kDark));
    add("chat_bottom_voice_nor.png", {30, 30}, layers({badge(Color::white(), ""), microphone(kDark)}));
    add("chat_bottom_voice_press.png", {30, 30}, layers({badge(Color::white(0.85), ""), microphone(kDark)}));
    // The boolean given to bubble is false for the "from" pictures and true for the "to" pictures,
    // here and in the kit's pair. Swapping it in one place would make the two sets disagree.
    add("chatfrom_bg_normal.png", {40, 40}, bubble(Color::white(), false, Color::fromRGB(210, 210, 210)));
    add("chatfrom_bg_focused.png", {40, 40}, bubble(Color::white(0.9), false, Color::fromRGB(210, 210, 210)));
    add("chatto_bg_normal.9", {40, 40}, bubble(Color::fromRGB(160, 230, 110), true));
    add("chatto_bg_focused.9", {40, 40}, bubble(Color::fromRGB(140, 210, 95), true));
    add("fj_other.png", {40, 40}, iconBadge(kGrey, icons::kFile, Color::white(), false));
    add("music.png", {40, 40}, iconBadge(kPurple, icons::kMusicNote, Color::white(), false));
    add("media.png", {40, 40}, iconBadge(kBlue, icons::kPlay, Color::white(), false));
    add("picture.png", {40, 40},
        iconBadge(kGreen, icons::kImage, Color::white(), false));  // a picture attachment's row
    add("flower.png", {20, 20}, flower(kPink));
    add("guangbo_icon.png", {40, 40}, iconBadge(kOrange, icons::kBullhorn));
    add("zuoye_icon.png", {40, 40}, iconBadge(kBlue, icons::kClipboardText));
    add("zuoye_icon2.png", {40, 40}, iconBadge(kGreen, icons::kPencil));
    add("record_close_normal.png", {35, 35}, glyph("✕", Color::white()));
    add("record_close_disable.png", {35, 35}, glyph("✕", Color::white(1, 0.4)));
    add("record_close_highlighted.png", {35, 35}, glyph("✕", kOrange));
    add("record_progressbar_front.png", {10, 6}, bar(kOrange, 3));
    add("touch_focus_not.png", {90, 90}, frame(kOrange, false, 0, 1.5));
    add("video_longvideo_btn_shoot.png", {70, 70}, [](cairo_t* cr, Size s) {
        cairo_arc(cr, s.width / 2, s.height / 2, s.width / 2 - 2, 0, 2 * kPi);
        set(cr, Color::white());
        cairo_set_line_width(cr, 3);
        // Stroking also clears the path, so the second arc starts afresh and is not joined to the
        // ring by a line.
        cairo_stroke(cr);
        cairo_arc(cr, s.width / 2, s.height / 2, s.width / 2 - 8, 0, 2 * kPi);
        set(cr, kRed);
        cairo_fill(cr);
    });
    add("v.png", {60, 100}, microphone(Color::white()));
    // Levels run from 1 to 10 here, while the kit's volume pictures count from 0 to 4; the second
    // argument of volume is the highest level in both loops.
    for (int i = 1; i <= 10; ++i) add("voice" + std::to_string(i) + ".png", {30, 100}, volume(i, 10, Color::white()));
    add("voice_back.png", {60, 100}, glyph("↺", Color::white()));
    // Three numbered steps for each side, told apart by the boolean given to waves. The two name
    // patterns differ, "voice_1_2.png" against "voice_other2.png", and have to stay as the
    // application spells them.
    for (int i = 1; i <= 3; ++i) {
        add("voice_1_" + std::to_string(i) + ".png", {20, 20}, waves(i, false, kDark));
        add("voice_other" + std::to_string(i) + ".png", {20, 20}, waves(i, true, kDark));
    }
    // Drawn with the same arguments as step 3 of the loop above, so this picture matches
    // "voice_1_3.png"; the next one matches "voice_other3.png" in the same way.
    add("voice_me_press.png", {20, 20}, waves(3, false, kDark));
    add("voice_other_normal.png", {20, 20}, waves(3, true, kDark));
    // Emoji pictures by number.
    for (int n = 0; n < kEmojiCount; ++n) add(std::to_string(n) + ".png", {15, 15}, face(n));
}

// The messaging kit's images, under its bundle folder.
void addKitImages(const Add& add) {
    const std::string kit = "Kestwin.bundle/";
    add(kit + "up", {16, 16}, chevron('u', kDark));
    add(kit + "arrow", {8, 13}, chevron('r', kGrey));
    add(kit + "actionbar_picture_icon", {60, 60},
        layers({bar(Color::white(), 8, Color::fromRGB(210, 210, 210)), icon(icons::kImage, kGrey, 0.55)}));
    add(kit + "actionbar_camera_icon", {60, 60},
        layers({bar(Color::white(), 8, Color::fromRGB(210, 210, 210)), icon(icons::kCamera, kGrey, 0.55)}));
    add(kit + "actionbar_location_icon", {60, 60},
        layers({bar(Color::white(), 8, Color::fromRGB(210, 210, 210)), icon(icons::kMapMarker, kGrey, 0.55)}));
    add(kit + "conversation_item_unreadcount_icon", {36, 36}, badge(kRed, "↓"));
    add(kit + "navigator_btn_back", {22, 22}, icon(icons::kChevronLeft, Color::white(), 1.2));
    add(kit + "default_portrait_msg", {40, 40}, portrait(kBlue));
    add(kit + "portrait_kefu", {40, 40}, portrait(kGreen));
    add(kit + "message_send_fail_status", {20, 20}, badge(kRed, "!"));
    add(kit + "chat_from_bg_normal", {40, 40}, bubble(Color::white(), false, Color::fromRGB(210, 210, 210)));
    add(kit + "chat_to_bg_normal", {40, 40}, bubble(Color::fromRGB(160, 230, 110), true));
    // The 17 used in the 34-unit buttons here and below is half their side. A change of button
    // size needs this number changed with it.
    add(kit + "chat_setmode_voice_btn_normal", {34, 34}, layers({frame(kGrey, false, 17, 1), microphone(kGrey)}));
    add(kit + "chat_setmode_voice_btn_selected", {34, 34}, layers({frame(kBlue, false, 17, 1), microphone(kBlue)}));
    add(kit + "chat_setmode_key_btn_normal", {34, 34},
        layers({frame(kGrey, false, 17, 1), icon(icons::kKeyboard, kGrey, 0.6)}));
    add(kit + "chat_setmode_key_btn_selected", {34, 34},
        layers({frame(kBlue, false, 17, 1), icon(icons::kKeyboard, kBlue, 0.6)}));
    add(kit + "press_for_audio", {40, 34}, bar(Color::white(0.97), 5, Color::fromRGB(190, 190, 190)));
    add(kit + "press_for_audio_down", {40, 34}, bar(Color::white(0.85), 5, Color::fromRGB(170, 170, 170)));
    add(kit + "chatting_biaoqing_btn_normal", {34, 34}, layers({frame(kGrey, false, 17, 1), [](cairo_t* cr, Size s) {
                                                                    // The face is given a size but no position, so the
                                                                    // origin is moved first: 7 units in from the left
                                                                    // and top, with 14 taken off each side, leaves a
                                                                    // centred 20-unit face in the 34-unit button. The
                                                                    // shift is not undone here, which is harmless to the
                                                                    // frame because the face is last in the list.
                                                                    cairo_translate(cr, 7, 7);
                                                                    face(0)(cr, {s.width - 14, s.height - 14});
                                                                }}));
    add(kit + "chatting_biaoqing_btn_selected", {34, 34}, layers({frame(kBlue, false, 17, 1), [](cairo_t* cr, Size s) {
                                                                      // Same placement as in the normal state; the
                                                                      // selected state changes the frame's colour and uses
                                                                      // face 1 instead of face 0.
                                                                      cairo_translate(cr, 7, 7);
                                                                      face(1)(cr, {s.width - 14, s.height - 14});
                                                                  }}));
    add(kit + "chat_setmode_add_btn_normal", {34, 34}, layers({frame(kGrey, false, 17, 1), glyph("+", kGrey)}));
    add(kit + "emoji_btn_send_bg", {40, 30}, bar(kBlue, 4));
    add(kit + "emoji_btn_delete", {30, 22}, icon(icons::kBackspace, kDark));
    add(kit + "emoji_pagecontrol_selected", {7, 7}, badge(kDark, ""));
    add(kit + "emoji_pagecontrol_normol", {7, 7}, badge(kGrey.withAlpha(0.5), ""));
    // Both ends are included, so this makes five pictures, and "voice_volume0" shows level 0 of 4.
    for (int i = 0; i <= 4; ++i) add(kit + "voice_volume" + std::to_string(i), {30, 80}, volume(i, 4, Color::white()));
    add(kit + "voice_record_cancel", {80, 80}, glyph("↺", Color::white()));
    add(kit + "audio_press_short", {80, 80}, glyph("!", Color::white()));
    add(kit + "to_voice_play", {20, 20}, waves(3, false, kDark));
    add(kit + "from_voice_play", {20, 20}, waves(3, true, kDark));
    // Numbered steps 0 to 3 for both directions. Step 3 is drawn with the same arguments as the
    // unnumbered "to_voice_play" and "from_voice_play" above, so a change to one should be made to
    // the other.
    for (int i = 0; i <= 3; ++i) {
        add(kit + "to_voice_play" + std::to_string(i), {20, 20}, waves(i, false, kDark));
        add(kit + "from_voice_play" + std::to_string(i), {20, 20}, waves(i, true, kDark));
    }
    add(kit + "voice_unread", {8, 8}, badge(kRed, ""));
    add(kit + "deselect", {24, 24}, frame(Color::white(), false, 12));
    add(kit + "selected", {24, 24}, layers({badge(kGreen, ""), frame(Color::white(), true, 12)}));
    add(kit + "exclamation", {40, 40}, badge(kOrange, "!"));
    add(kit + "broken", {60, 60}, layers({picture(Color::fromRGB(200, 200, 200)), glyph("✕", kRed)}));
    add(kit + "kw_richcontentmsg_placeholder", {20, 20}, bar(Color::fromRGB(235, 235, 235), 2));
    add(kit + "map_annotation", {32, 32}, pin(kRed));
    add(kit + "pub_menu", {34, 34}, layers({frame(kGrey, false, 17, 1), glyph("≡", kGrey)}));
    add(kit + "pub_input", {34, 34}, layers({frame(kGrey, false, 17, 1), icon(icons::kKeyboard, kGrey, 0.6)}));
    // The menu group's mark before its name: three bars, readable beside 16-point text.
    add(kit + "public_serive_menu_icon", {14, 14}, [](cairo_t* cr, Size s) {
        // The rectangles gather in one path and are filled together after the loop. At 14 units
        // the bars are centred on 3.5, 7 and 10.5 and are 2 thick, which leaves gaps of 1.5
        // between them.
        for (double y : {0.25, 0.5, 0.75}) {
            cairo_rectangle(cr, s.width * 0.1, s.height * y - 1, s.width * 0.8, 2);
        }
        set(cr, kDark);
        cairo_fill(cr);
    });
    add(kit + "public_service_submenu_bg", {40, 40}, [](cairo_t* cr, Size s) {
        // The body ends 7 units above the bottom of the picture, at 33 of 40, which leaves room
        // for the pointer. The pointer's base lies on that same height, from x 14 to 26, and its
        // tip is at 20, 39.
        roundedRect(cr, 1, 1, s.width - 2, s.height - 8, 5);
        cairo_move_to(cr, s.width / 2 - 6, s.height - 7);
        cairo_line_to(cr, s.width / 2, s.height - 1);
        cairo_line_to(cr, s.width / 2 + 6, s.height - 7);
        // Closes the pointer's triangle so that the stroke below also draws its third side.
        cairo_close_path(cr);
        set(cr, Color::white());
        // Keeps the path, since the border is stroked along the same outline. The fill comes first
        // because it would otherwise cover the inner half of the border.
        cairo_fill_preserve(cr);
        set(cr, Color::fromRGB(200, 200, 200));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    add(kit + "add_members", {55, 55}, layers({frame(kGrey, false, 4, 1), glyph("+", kGrey)}));
    add(kit + "delete_members", {55, 55}, layers({frame(kGrey, false, 4, 1), glyph("−", kGrey)}));
    add(kit + "delete_member_tip", {20, 20}, badge(kRed, "−"));
    add(kit + "no_message_img", {100, 100}, layers({bar(Color::fromRGB(235, 235, 235), 50), glyph("…", kGrey)}));
    add(kit + "default_portrait", {60, 60}, portrait(kBlue));
    add(kit + "default_group_portrait", {60, 60}, portrait(kGreen));
    add(kit + "default_discussion_portrait", {60, 60}, portrait(kPurple));
    add(kit + "default_collection_portrait", {60, 60}, portrait(kOrange));
    add(kit + "default_discussion_collection_portrait", {60, 60}, portrait(kPink));
    add(kit + "block_notification", {14, 14}, icon(icons::kBellOff, kGrey));
    add(kit + "network_status_warning", {20, 20}, badge(kRed, "!"));
}

// Builds the whole table in memory without drawing anything. The order of the three calls is the
// order in which main draws and in which the names appear in names.txt.
std::vector<Entry> entries() {
    std::vector<Entry> e;
    // Appends to the local vector through a reference, so this function object must not outlive
    // the call. The three functions below use it while they run and do not store it.
    const Add add = [&](std::string name, Size size, std::function<void(cairo_t*, Size)> paint) {
        e.push_back({std::move(name), size, std::move(paint)});
    };
    addApplicationImages(add);
    addChatImages(add);
    addKitImages(add);
    return e;
}

}  // namespace

// The application's icon for the desktop's icon theme, in the hicolor sizes:
// ICONS/<N>x<N>/apps/cubby.png, drawn at each size (not scaled from one picture).
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// Draws one entry once per icon size and returns how many of them failed. A failure does not stop
// the remaining sizes; main adds the number to its own count.
int drawDesktopIcons(const Entry& icon, const std::filesystem::path& folder) {
    int failures = 0;
    for (int size : kIconSizes) {
        const std::string side = std::to_string(size);
        std::filesystem::path file = folder / (side + "x" + side) / "apps" / "cubby.png";
        std::error_code ec;
        // Passing an error code keeps a file system error from being thrown. A folder that already
        // exists is not an error, so the tool can run again over its earlier output.
        std::filesystem::create_directories(file.parent_path(), ec);
        // The painter is given the entry's own size, and the scale does the enlarging: for the
        // 64-unit icon, 128 gives scale 2 and 512 gives 8. The scale comes from the width alone,
        // so the entry must be square to fill a square icon.
        auto image = gfx::Image::drawn(
            icon.size, [&](cairo_t* cr) { icon.paint(cr, icon.size); }, size / icon.size.width);
        if (!image || !image->writePng(file)) {
            std::fprintf(stderr, "cubby-draw-images: cannot write %s\n", file.c_str());
            ++failures;
        }
    }
    return failures;
}

// Returns 2 for a wrong number of arguments, 1 when at least one picture could not be written and
// 0 otherwise, so a build step can stop on the result.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: cubby-draw-images OUTPUT_FOLDER [ICONS_FOLDER]\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::string names;
    int failures = 0;
    // The temporary table lives until the loop ends, so the reference to each entry stays valid in
    // the body.
    for (const Entry& entry : entries()) {
        // The desktop icons are made when the second folder is given, and the entry then goes on
        // to be drawn as an ordinary picture too. The match is on the exact name, so renaming the
        // entry in the table alone would end the desktop icons without an error.
        if (argc == 3 && entry.name == "AppIcon") failures += drawDesktopIcons(entry, argv[2]);
        std::string base = entry.name;
        // "Btn_trash.png" becomes "Btn_trash", while "movie_thumb" is left as it is. The length
        // test comes first because the size is unsigned: for a name shorter than four characters
        // the subtraction would wrap round and compare would throw.
        if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
        std::filesystem::path file = out / (base + "@2x.png");
        std::error_code ec;
        // Done for each entry because a name may contain a folder, as the kit's names do.
        std::filesystem::create_directories(file.parent_path(), ec);
        auto image = gfx::Image::drawn(
            entry.size, [&](cairo_t* cr) { entry.paint(cr, entry.size); }, 2.0);
        // The null test has to come first, since the write goes through the pointer.
        if (!image || !image->writePng(file)) {
            std::fprintf(stderr, "cubby-draw-images: cannot write %s\n", file.c_str());
            ++failures;
            // Skips the line that records the name, so names.txt lists just the pictures whose
            // write succeeded.
            continue;
        }
        // Records the name as the table has it, not the shortened base, because this is the
        // spelling the application asks with.
        names += entry.name + "\n";
    }
    // Written once after the loop, also when some pictures failed, and it replaces the list of an
    // earlier run instead of adding to it.
    std::ofstream(out / "names.txt", std::ios::trunc) << names;
    return failures == 0 ? 0 : 1;
}
