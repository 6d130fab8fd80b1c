// Exports the QvFixtureHelper that the PE check fixture imports and calls from EffectMain; it
// returns 0.
extern "C" __declspec(dllexport) int QvFixtureHelper() { return 0; }
