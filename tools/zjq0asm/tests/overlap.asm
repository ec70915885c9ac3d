; Two lines that set the same byte: refused with the second line's number.
        ORG     0010H
        BR      $next
next:   NOP
        ORG     0012H
        NOP
