#pragma once
#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace pileup {

// The main canvas: pre-run panels and the coin display.
class MainCanvasController : public Component {
public:
    // Raised when the run starts; closes the start panels.
    static inline Event<> OnStartUIClose;
};

}  // namespace pileup
