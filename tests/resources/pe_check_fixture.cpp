// A plug-in file that the PE check must refuse: a third export, an import of
// a DLL that is not part of Windows, no PiPL resource, two aligned moves of
// wide vectors on the stack (a 32-byte store off rsp, a 64-byte load off
// rbp), and a fused multiply-add. The other moves below are fine on a
// 16-byte aligned stack and must not be named: unaligned 32-byte moves,
// aligned 16-byte ones, and an aligned 32-byte store through another
// register. The code is never run.
extern "C" __declspec(dllimport) int QvFixtureHelper();

extern "C" __declspec(dllexport) int EffectMain() { return QvFixtureHelper(); }
extern "C" __declspec(dllexport) int PluginDataEntryFunction() { return 0; }
extern "C" __declspec(dllexport) int ExtraExport() { return 1; }

asm(".text\n"
    "qv_fixture_spills:\n"
    "  vmovupd %ymm1, 0x60(%rsp)\n"
    "  vmovapd %ymm0, 0x20(%rsp)\n"
    "  vmovaps %xmm6, 0x10(%rsp)\n"
    "  vmovdqa %xmm7, -0x20(%rbp)\n"
    "  vmovdqu64 %zmm2, -0x80(%rbp)\n"
    "  vmovdqa64 -0x40(%rbp), %zmm1\n"
    "  vmovdqa %ymm3, (%rcx)\n"
    "  vfmadd231pd %ymm1, %ymm2, %ymm0\n"
    "  ret\n");
