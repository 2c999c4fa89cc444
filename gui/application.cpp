/*
 * Ties a GLib main loop and an idle queue to an atomic pointer through which Environment finds the
 * application. The constructor publishes the object there and the destructor withdraws it. In
 * between, launch blocks in the loop until destroy sets a flag and quits it.
 */
#include "gui/application.h"

#include <gtk/gtk.h>

#include <atomic>

#include "gui/environment.h"
#include "gui/idle_queue.h"
#include "runtime/exceptions.h"

namespace cadenza::gui {

namespace {

// The application that the environment hands out; set and cleared by the application.
std::atomic<Application*> current_application{nullptr};

}  // namespace

struct Application::State {
  State() : loop(g_main_loop_new(nullptr, FALSE)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { g_main_loop_unref(loop); }

  GMainLoop* loop;
  bool destroyed = false;
  IdleQueue idle;
};

Application::Application() {
  // Safe to call again in one process: later calls only check the display.
  if (!gtk_init_check(nullptr, nullptr)) throw runtime::Exception("The GUI toolkit cannot open a display.");
  state_ = std::make_unique<State>();
  Application* none = nullptr;
  // The exchange succeeds only while the pointer is null. When it fails, the throw leaves the
  // first application registered, because the destructor does not run for an object whose
  // constructor threw.
  if (!current_application.compare_exchange_strong(none, this))
    throw runtime::Exception("Another GUI application exists already.");
}

Application::~Application() {
  Application* self = this;
  current_application.compare_exchange_strong(self, nullptr);
}

void Application::launch() {
  // Quitting a loop that is not yet running does not stop a later run, so the flag is what makes
  // an earlier destroy count.
  if (!state_->destroyed) g_main_loop_run(state_->loop);
}

void Application::destroy() {
  state_->destroyed = true;
  g_main_loop_quit(state_->loop);
}

bool Application::is_destroyed() const { return state_->destroyed; }

void Application::add_idle_action(std::function<void()> action) { state_->idle.add(std::move(action)); }

Application& Environment::application() const {
  // The reference is valid only while the application lives; nothing here extends its life.
  Application* app = current_application.load();
  if (app == nullptr) throw runtime::Exception("No GUI application exists.");
  return *app;
}

bool Environment::has_application() const { return current_application.load() != nullptr; }

}  // namespace cadenza::gui
