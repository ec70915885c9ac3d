// message: to be written.
