/*
 * Calls SaveFilters and returns true; if it throws an Error, engine.filters is rolled back to
 * `before`, the user hears a beep and sees the message, and false is returned.
 */
#include "FilterSetSave.h"

#include "platform/Error.h"

namespace qm {

bool saveFilterSet(Engine& engine, const TtwFilter& before) {
    try {
        engine.SaveFilters();
        return true;
    } catch (const Error& e) {
        engine.filters = before;
        engine.prompts.beep();
        engine.prompts.error(e.message());
        return false;
    }
}

} // namespace qm
