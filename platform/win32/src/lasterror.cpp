// lasterror: to be written.
