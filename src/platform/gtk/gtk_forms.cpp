// The application object, the form and the timer on GTK 3.
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "platform/backend.hpp"
#include "platform/gtk/arguments.hpp"
#include "platform/gtk/native_window.hpp"

namespace platform {

namespace {

bool skipTaskbar = false;
// GTK has no application window: this one stands for it and owns nothing.
NativeWindow applicationWindow{nullptr};

void Flush() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace

// Without a separate application window, hiding "it" means the forms are left out of taskbar and pager.
void ShowWindowAsync(WindowHandle window, ShowCommand command) {
  if (window != &applicationWindow || command != SwHide) return;
  skipTaskbar = true;
  for (const auto& form : Forms()) {
    if (GtkWindow* w = form->Handle()->window) {
      gtk_window_set_skip_taskbar_hint(w, TRUE);
      gtk_window_set_skip_pager_hint(w, TRUE);
    }
  }
}

// ---- form ----

struct TForm::Impl {
  TForm* form;
  GtkWindow* window = nullptr;
  NativeWindow native{nullptr};
  int left = 0, top = 0;     // where the form was asked to be, until the window manager says otherwise
  int width = 0;             // outer width
  bool widthPending = true;  // the outer width still waits for the window manager's frame
  int clientHeight = 0;
  int maxHeight = 0;

  // The window manager's frame around the client area: left+right, and top+bottom.
  std::pair<int, int> FrameSize() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk || !gtk_widget_get_visible(GTK_WIDGET(window))) return {0, 0};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    return {std::max(0, frame.width - w), std::max(0, frame.height - h)};
  }

  void ApplySize() {
    const int clientWidth = std::max(1, width - FrameSize().first);
    const int height = std::max(1, clientHeight);
    gtk_window_resize(window, clientWidth, height);
    if (maxHeight > 0) {
      GdkGeometry hints{};
      hints.max_width = G_MAXSHORT;
      hints.max_height = std::max(1, std::min(maxHeight, height));
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MAX_SIZE);
    }
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<Impl*>(self)->form->Close();
    return TRUE;  // Close has destroyed the window, or decided not to
  }

  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
    TForm* form = static_cast<Impl*>(self)->form;
    // Windows' virtual keys for letters are their capitals.
    const guint upper = gdk_keyval_to_upper(event->keyval);
    const auto key = static_cast<unsigned short>(upper < 0x80 ? upper : event->hardware_keycode);
    const ShiftState shift{(event->state & GDK_SHIFT_MASK) != 0, (event->state & GDK_CONTROL_MASK) != 0,
                           (event->state & GDK_MOD1_MASK) != 0};
    DeliverKeyUp(*form, key, shift);
    return TRUE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->widthPending && impl->FrameSize().first > 0) {
      // Framed at last: now the outer width asked for can be given.
      impl->widthPending = false;
      impl->ApplySize();
      return FALSE;
    }
    if (impl->widthPending) return FALSE;
    gtk_window_get_position(impl->window, &impl->left, &impl->top);
    int w = 0, h = 0;
    gtk_window_get_size(impl->window, &w, &h);
    impl->width = w + impl->FrameSize().first;
    return FALSE;
  }
};

TForm::TForm(const FormDescription& description)
    : description_(description), impl_(std::make_unique<Impl>(Impl{this})) {
  Impl& impl = *impl_;
  impl.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!impl.window) throw WindowSystemError("ウィンドウを作成できません。");
  impl.native.window = impl.window;
  impl.left = description.left;
  impl.top = description.top;
  impl.width = description.clientWidth;
  impl.clientHeight = description.clientHeight;
  gtk_window_set_title(impl.window, description.caption.c_str());
  gtk_window_set_gravity(impl.window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(impl.window, impl.left, impl.top);
  gtk_window_set_default_size(impl.window, description.clientWidth, std::max(1, description.clientHeight));
  gtk_window_set_keep_above(impl.window, description.stayOnTop);
  gtk_window_set_skip_taskbar_hint(impl.window, skipTaskbar);
  gtk_window_set_skip_pager_hint(impl.window, skipTaskbar);
  gtk_widget_add_events(GTK_WIDGET(impl.window), GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK);
  // A title bar with a close box and a system menu, resizable, with no minimise or maximise box.
  gtk_widget_realize(GTK_WIDGET(impl.window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(impl.window));
  gdk_window_set_decorations(
      gdk, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE | GDK_DECOR_MENU));
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
  g_signal_connect(impl.window, "delete-event", G_CALLBACK(&Impl::OnDelete), &impl);
  g_signal_connect(impl.window, "key-release-event", G_CALLBACK(&Impl::OnKeyRelease), &impl);
  g_signal_connect(impl.window, "configure-event", G_CALLBACK(&Impl::OnConfigure), &impl);
}

TForm::~TForm() {
  if (impl_->window) gtk_widget_destroy(GTK_WIDGET(impl_->window));
}

std::string TForm::Caption() const {
  const char* title = gtk_window_get_title(impl_->window);
  return title ? title : "";
}
void TForm::SetCaption(std::string_view caption) { gtk_window_set_title(impl_->window, std::string(caption).c_str()); }

int TForm::Left() const { return impl_->left; }
int TForm::Top() const { return impl_->top; }
int TForm::Width() const { return impl_->width; }
void TForm::SetLeft(int left) {
  impl_->left = left;
  gtk_window_move(impl_->window, impl_->left, impl_->top);
}
void TForm::SetTop(int top) {
  impl_->top = top;
  gtk_window_move(impl_->window, impl_->left, impl_->top);
}
void TForm::SetWidth(int width) {
  impl_->width = width;
  impl_->ApplySize();
}
void TForm::SetClientHeight(int height) {
  impl_->clientHeight = height;
  impl_->ApplySize();
}
void TForm::SetMaxHeight(int height) {
  impl_->maxHeight = height;
  impl_->ApplySize();
}

bool TForm::Visible() const { return impl_->window && gtk_widget_get_visible(GTK_WIDGET(impl_->window)); }
void TForm::Show() {
  gtk_widget_show(GTK_WIDGET(impl_->window));
  // Where it goes and how wide it is are settled once the window manager has framed it.
  gtk_window_move(impl_->window, impl_->left, impl_->top);
  impl_->ApplySize();
  Flush();
}
void TForm::Hide() {
  gtk_widget_hide(GTK_WIDGET(impl_->window));
  Flush();  // hidden now, even if the thread then sleeps
}
void TForm::BringToFront() {
  gtk_window_present(impl_->window);
  Flush();
}
void TForm::DestroyNativeWindow() {
  GtkWindow* closing = impl_->window;
  impl_->window = nullptr;
  impl_->native.window = nullptr;
  if (closing) gtk_widget_destroy(GTK_WIDGET(closing));
}
WindowHandle TForm::Handle() const { return &impl_->native; }

// ---- timer ----

struct TTimer::Impl {
  TTimer* timer;
  unsigned interval;
  guint source = 0;

  static gboolean OnTick(gpointer self) {
    DeliverTimerEvent(*static_cast<Impl*>(self)->timer);
    return G_SOURCE_CONTINUE;
  }
};

TTimer::TTimer(unsigned interval, bool enabled) : impl_(std::make_unique<Impl>(Impl{this, interval})) {
  SetEnabled(enabled);
}

TTimer::~TTimer() { SetEnabled(false); }

bool TTimer::Enabled() const { return impl_->source != 0; }
void TTimer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    impl_->source = g_timeout_add(impl_->interval, &Impl::OnTick, impl_.get());
    if (impl_->source == 0) throw WindowSystemError("タイマーを作成できません。");
  } else {
    g_source_remove(impl_->source);
    impl_->source = 0;
  }
}

// ---- application ----

namespace backend {
void Start() {
  if (!gtk_init_check(&gtk::ArgumentCount(), &gtk::ArgumentValues()))
    throw WindowSystemError("ディスプレイを開けません。");
}
NativeWindow* ApplicationWindow() { return &applicationWindow; }
void SetApplicationTitle(const std::string& title) { g_set_application_name(title.c_str()); }
void RunLoop() { gtk_main(); }
void QuitLoop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}
void ProcessPendingMessages() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}
void Finish() {}
}  // namespace backend

}  // namespace platform
