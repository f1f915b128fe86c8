/**
 * The native peer of the fabric-management application: {@link
 * com.kel.tolvane.fabric_management.tvrsmp.DIVizira DIVizira}, whose 16 static native methods
 * are implemented by {@code libdivizira.so}, loaded with {@code System.loadLibrary("divizira")}.
 *
 * <p>The configuration commands and queries take and return the classes of {@link
 * com.kel.tolvane.fabric_management.pmgrs.common} ({@code RsmConfiguration} and the records
 * below it) and raise {@code java.lang.Exception} on failure; the status queries return the
 * {@code *_kstat} classes of the same package, or null. The library logs each failure's
 * reason to standard error.
 */
package com.kel.tolvane.fabric_management.tvrsmp;
