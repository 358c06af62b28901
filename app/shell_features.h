// Adds the connection, the identification and the receive handler to the main window, in
// that order (the later ones use the connection's device).
#pragma once

class TForm1;

namespace dunel::app {

void installShellFeatures(TForm1& form);

}  // namespace dunel::app
