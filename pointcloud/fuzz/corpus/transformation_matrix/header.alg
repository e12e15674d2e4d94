CL3_ALG_0.1
1 0 0 5 //matrix 1
0 1 0 6 //matrix 2
0 0 1 7 //matrix 3
0 0 0 1 //matrix 4
