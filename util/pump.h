#pragma once

// Keeps the windows live during long work without paying for an event-loop pass per
// byte or record: processes pending events at most about every 10 ms of work.
// Callers re-check their state afterwards: any handler may have run in between.
void YieldToUi();

// Processes pending events now (for the few places that must see a state change at once).
void YieldToUiNow();
