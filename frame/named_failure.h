// A failure that ends a gateway's call with a MATLAB error of its own
// identifier. A library built with these sources throws it where any other
// exception would become kiv:<function>:internal: the simulated board's
// replay, stopping a script at the call that differs from its recording
// (kiv:kivsim:diverged). A plain struct, thrown by value and caught by its
// type's name, in the library's and the gateway's files alike.
#ifndef KIV_NAMED_FAILURE_H
#define KIV_NAMED_FAILURE_H

namespace kiv {

struct NamedFailure {
    char identifier[64];  // kiv:<function>:<reason>
    char message[256];
};

}  // namespace kiv

#endif
