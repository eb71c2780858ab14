// The operating system's side of the platform on Linux: the boot-time clock, the
// C library's locale, and GTK's beep and message dialogs.
#include <gtk/gtk.h>
#include <langinfo.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/backend.hpp"
#include "platform/forms.hpp"
#include "platform/gtk/arguments.hpp"
#include "platform/gtk/native_window.hpp"
#include "platform/gtk/session_end.hpp"
#include "platform/system.hpp"

namespace platform {

gtk::Arguments& gtk::ProcessArguments() {
  static Arguments arguments;
  return arguments;
}

// Milliseconds since boot, time asleep included (as Windows counts), wrapping at 2^32 as Windows' does.
TickCount GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms =
      static_cast<unsigned long long>(now.tv_sec) * 1000ull + static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
  return static_cast<TickCount>(ms);
}

void Sleep(unsigned milliseconds) { gtk::SleepUnlessTheSessionEnds(milliseconds); }

void MessageBeep(unsigned) {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

namespace {
// The box now open, which a session's end ends.
GtkDialog* openBox = nullptr;

std::string LinesOf(const std::string& text) {
  std::string lines = text;  // GTK breaks lines at LF alone
  for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at)) lines.erase(at, 1);
  return lines;
}
}  // namespace

void backend::SayWithoutABox(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), LinesOf(text).c_str());
}

void backend::EndModalBox() {
  if (openBox) gtk_dialog_response(openBox, GTK_RESPONSE_CANCEL);
}

int backend::ShowModalBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) {
  const GtkMessageType type = (style & MbIconError)         ? GTK_MESSAGE_ERROR
                              : (style & MbIconInformation) ? GTK_MESSAGE_INFO
                                                            : GTK_MESSAGE_OTHER;
  const std::string lines = LinesOf(text);
  if (!gdk_display_get_default() || gtk::DisplayLost()) {
    // No display to show a box on (the window system failed, or went away): the terminal is all there is.
    SayWithoutABox(text, caption);
    return 1;
  }
  GtkWindow* parent =
      owner && owner->window && gtk_widget_get_visible(GTK_WIDGET(owner->window)) ? owner->window : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", lines.c_str());
  // GTK 3 shows no image for the message type; the Windows program's boxes carry the error
  // or information icon, and so do these, in front of the text.
  if (type != GTK_MESSAGE_OTHER) {
    GtkWidget* image = gtk_image_new_from_icon_name(type == GTK_MESSAGE_ERROR ? "dialog-error" : "dialog-information",
                                                    GTK_ICON_SIZE_DIALOG);
    GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
    gtk_widget_show(image);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  if (style & MbTopmost) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  GtkDialog* outer = std::exchange(openBox, GTK_DIALOG(dialog));
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  openBox = outer;
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK ? 1 : 2;  // IDOK, or IDCANCEL when closed otherwise
}

std::vector<std::string> CommandLineArgs() {
  std::vector<std::string> args;
  const gtk::Arguments& arguments = gtk::ProcessArguments();
  for (int i = 1; i < arguments.count; ++i) args.emplace_back(arguments.values[i]);
  return args;
}

NativePath ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

LocalDateTime Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {

std::string Format(const char* pattern, const LocalDateTime& when) {
  std::tm t{};
  t.tm_year = when.year - 1900;
  t.tm_mon = when.month - 1;
  t.tm_mday = when.day;
  t.tm_hour = when.hour;
  t.tm_min = when.minute;
  t.tm_sec = when.second;
  t.tm_isdst = -1;
  char text[128];
  const std::size_t length = std::strftime(text, sizeof text, pattern, &t);
  return std::string(text, length);
}

// The first punctuation between two fields of the locale's own pattern, such as
// '/' in "%m/%d/%y"; `fallback` where the pattern uses words (as "%Y年%m月%d日").
std::string SeparatorOf(const char* pattern, const char* fallback) {
  const char* p = std::strchr(pattern, '%');
  if (!p || !p[1]) return fallback;
  const char c = p[2];
  return (c == '/' || c == '.' || c == '-' || c == ':') ? std::string(1, c) : fallback;
}

}  // namespace

std::string FormatShortDate(const LocalDateTime& when) { return Format("%x", when); }
std::string FormatLongTime(const LocalDateTime& when) { return Format("%X", when); }
std::string DateSeparator() { return SeparatorOf(nl_langinfo(D_FMT), "/"); }
std::string TimeSeparator() { return SeparatorOf(nl_langinfo(T_FMT), ":"); }

}  // namespace platform
