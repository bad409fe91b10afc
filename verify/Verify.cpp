#include "Verify.h"

#include "Comparison.h"

namespace dbu::verify {

Verdict verifyDatabase(Session &session)
{
    return compare(version75(), readHeldSchema(session));
}

} // namespace dbu::verify
