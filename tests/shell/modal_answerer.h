#pragma once

#include "support/modal_answers.h"

namespace rztest
{

// The shared answerer under its former name: file dialogs with the next of `files`, every
// other dialog accepted (again after half a second when it is still open).
class ModalAnswerer : public ModalAnswers
{
public:
    ModalAnswerer()
    {
        otherDialogs = Other::Accept;
        answerAgain = true;
    }
};

} // namespace rztest
