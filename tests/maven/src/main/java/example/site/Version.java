package example.site;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;

/** Prints the library's version: the class comes from the jar Maven resolved. */
public final class Version {
    private Version() {
    }

    public static void main(String[] args) {
        System.out.println(DIVizira.version());
    }
}
