#pragma once

namespace Core {

// Tests only: blocks of structs add every struct through the kind's
// addValueToDirectory instead of with their members found once (the
// directory ends the same).
void kwSetAddEachStruct(bool each);

}  // namespace Core
