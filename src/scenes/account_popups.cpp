#include "scenes/account_popups.h"

namespace ludo {

AccountPopups BuildAccountPopups(Engine&, ObjectRef) { return {}; }

}  // namespace ludo
