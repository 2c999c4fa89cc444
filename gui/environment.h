#pragma once
// The environment through which any thread reaches the running application.

namespace cadenza::gui {

class Application;

class Environment {
 public:
  // The current application; raises a runtime exception when there is none.
  Application& application() const;
  bool has_application() const;
};

}  // namespace cadenza::gui
