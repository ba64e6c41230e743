// Found first on the include path of every target outside platform/: only the platform layer may
// use this library.
#error "curl/easy.h is a platform library header: only platform/ may include it"
