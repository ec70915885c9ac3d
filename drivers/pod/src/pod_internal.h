// What the driver's sources share among themselves.
#pragma once
#include <cstddef>
#include <cstdint>

// Passes a batch about to be written to the USB log when it is open.
void usblog_batch(const uint8_t* p, size_t n);
// The session's own steps of ex_initexec and ex_exit until the session
// part is built: 0 or an error.
int32_t sess_open_session(const void* initInf);
void sess_close_session();
// ex_getstatus's operation on an ExStatus record.
int32_t pod_get_status(void* rec);
