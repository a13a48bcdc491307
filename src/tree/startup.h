// Start-up of the data tree's process-wide state: the class codes of the
// tree's own classes, the path tokenizer, the common date, the shared empty
// object and the SPL value texts of the ini helpers. The program's start-up
// and every test or tool that builds data trees call it first.
#pragma once

// Start-up of the data tree's state: class codes 0, 1, 2 and 74, the path
// tokenizer, the common date, the shared empty object. Runs once.
void K_AUDTreeInit();
