// quarnel: the window.
#include "app/start_up.hpp"

int main(int argc, char** argv) {
  // Used when argc is 0, since argv[0] is then null.
  char fallback_path[] = "quarnel";
  return app::Run_Program(argc > 0 ? argv[0] : fallback_path);
}
