// The code-space registration, in its fixed order.
#include "codes/registration.h"

#include "codes/dimension_classes.h"
#include "codes/data_spaces.h"
#include "tree/record_object.h"

void K_ACSInit() {
  // Record-array objects must be creatable before their descendants load.
  K_RegisterUDRArrayClass();
  // 1. Data code spaces, subspaces, vectors, subspace tables:
  //    181 "DCSpace", 182 "DCSSpace", 183 "DVector", 186 "DSSTable".
  K_RegisterDCSpaceClasses();
  // 2. Edit functions of the code-dimension, correspondence and relation
  //    editors: with the editors.
  // 3. The item viewers and editors "RAFCDItemEditor", "RAFCDItemEditor0":
  //    with the grid editors.
  // 4. Code dimensions and what hangs on them: 32 to 37.
  K_RegisterCSClasses();
  // 5. Edit functions of blocks, spaces, subspaces, sub-dimension and
  //    relation lists: with the editors.
}
