#pragma once

// Keeps the windows live during long work without paying for an event-loop pass per
// byte or record: processes pending events at most about every 10 ms of work.
// Callers re-check their state afterwards: any handler may have run in between.
void YieldToUi();

// How many times pending events have been processed so far: a caller that saw the same
// count before and after its work knows that no handler ran in between.
unsigned long long UiYieldCount();

// Processes pending events now (for the few places that must see a state change at once).
void YieldToUiNow();
