// A plug-in file that the PE check must refuse: a third export, an import of
// a DLL that is not part of Windows, and no PiPL resource.
extern "C" __declspec(dllimport) int QvFixtureHelper();

extern "C" __declspec(dllexport) int EffectMain() { return QvFixtureHelper(); }
extern "C" __declspec(dllexport) int PluginDataEntryFunction() { return 0; }
extern "C" __declspec(dllexport) int ExtraExport() { return 1; }
