// Marks a text people read where it is written, for the translation files (translations/): it
// expands to the text itself. The text is translated where it is shown, with ops::trText() and
// the same context ("link" here, "ops" in the operations core). Bytes sent to the receiver are
// never marked.
#pragma once

#define DUNEL_TR_NOOP(context, source) source
