// The one place that wires the features into the main window: main() and the test fixtures
// call it once, right after constructing TForm1 (whose constructor only draws the window).
// Order: the connection, the identification, the receive handler (the later ones use the
// connection's device), then the feature objects; they are destroyed in reverse order, so a
// feature added after the receive handler may remove its branches in its destructor.
#pragma once

class TForm1;

namespace dunel::app {

void installShellFeatures(TForm1& form);

}  // namespace dunel::app
