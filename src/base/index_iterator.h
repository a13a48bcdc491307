// The index iterator: draws index tuples from the product of several
// dimensions by stratified random sampling. The linear range of all tuples is
// cut into N equal strata; one round of N draws visits every stratum once in
// random order and takes a random tuple inside each. Draws are reproducible
// from the loop seed. Used by the SPL iterator routines.
//
// Tuple (i0, i1, ...) has linear index i0*w0 + i1*w1 + ..., w0 = 1 and
// wk = w(k-1) * size(k-1): dimension 0 varies fastest.
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "platform/heap.h"

class TK_IndIterator : public p3::HeapObject {
public:
  TN_PArray IndVars;      // the 32-bit variables receiving the indexes (system heap)
  TN_IArray DimSizes;
  TN_I8Array DimWeights;
  TN_IArray CurInds;      // indexes of the last drawn tuple
  TN_BArray StrataUsed;   // one flag per stratum: drawn in the current round
  int32_t UsedCount = 0;
  double StratumWidth = 0;  // linear indexes per stratum: total / N
  int32_t LoopSeed = 0;     // generator state between draws
  int32_t DimCount = 0;

  // Appends a dimension of ASize values bound to *APVar. A weight beyond the
  // 64-bit range raises EIntOverflow; a negative size or a variable outside
  // the system heap raises before anything changes.
  void AddDimension(int32_t* APVar, int32_t ASize);
  // Starts a loop of AN strata with seed ASeed (AN = 0: draws do nothing).
  // No dimension, no tuples, or a total beyond the 32-bit range raise
  // ERangeError and leave the iterator as it was.
  void PrepareLoop(int32_t AN, int32_t ASeed);
  // Draws the next tuple into the dimensions' variables.
  void GetNextIndexes();
  // Number of tuples: weight(last) * size(last); 0 without dimensions.
  int64_t Total() const;
};

// index k := L div weight k, L := L mod weight k, for k = ACount-1 down to 0;
// an index beyond the 32-bit range raises ERangeError.
void K_LinearToIndexes(const int64_t* AWeights, int32_t* AIndexes, int32_t ACount, int64_t AL);
