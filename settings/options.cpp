/*
 * Both accessors return function-local statics, built on first call.
 */
#include "settings/options.h"

OptionsNotifier *OptionsNotifier::instance()
{
    static OptionsNotifier notifier;
    return &notifier;
}

Options &Opt()
{
    static Options record;
    return record;
}
