#pragma once

#include "support/modal_answers.h"

namespace rztest
{

// The shared answerer under its former name.
using ModalReplies = ModalAnswers;

} // namespace rztest
