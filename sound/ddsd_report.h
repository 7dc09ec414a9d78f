// What the component's own files share of the error path beyond ddsd.h.
#pragma once

namespace sound {

// Ends the process through the halt routine when dsoHaltOnError is selected.
void HaltIfSelected();

}  // namespace sound
