package com.kel.tolvane.fabric_management.common;

/** A pair of ints, as the library hands out index/value pairs. */
public class ValuePairIntInt {
    public int first;
    public int second;

    public ValuePairIntInt(int first, int second) {
        this.first = first;
        this.second = second;
    }
}
