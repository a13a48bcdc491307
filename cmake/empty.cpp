// Placeholder source for a layer that has no code yet (and of targets whose
// code comes from their libraries).
