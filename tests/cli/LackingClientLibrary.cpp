// A DLL that loads but is no client library: it exports one function of no driver's.
extern "C" __declspec(dllexport) int raduzizo_not_a_client() {
  return 0;
}
